#include "packager/unpack_workers.h"

#include <algorithm>

#include "archive/unpack_steps.h"

namespace qb {

InflateWorkers::InflateWorkers(const std::string& archivePath, unsigned threads)
    : JobTeam<InflateJob>(
          threads,
          [archivePath](const std::atomic<bool>& stopping) -> Runner {
            auto archive = std::make_shared<ArchiveReader>(archivePath);
            return [archive, &stopping](InflateJob& job) { InflateToPending(*archive, job, &stopping); };
          },
          "Cannot start a thread for unpacking") {}

void UnpackInParallel(UnpackRun& run, const TArchiveHead& head, unsigned threads) {
  const size_t readAhead = 4 * static_cast<size_t>(threads);
  std::deque<std::unique_ptr<ItemPlan>> window;
  InflateWorkers workers(run.Archive.Path(), threads);  // stopped before the window goes
  // Set when an item raised while it finished: the run ends there, as a serial run ends,
  // and the items read ahead of it stay unfinished.
  bool ended = false;
  auto finishFirst = [&] {
    const std::unique_ptr<ItemPlan> plan = std::move(window.front());
    window.pop_front();
    try {
      if (plan->NeedsData(plan->Exists)) workers.Wait(&plan->Job);
      FinishItem(run, *plan, plan->TargetKept());
    } catch (...) {
      ended = true;
      throw;
    }
  };
  auto finishAll = [&] {
    while (!ended && !window.empty()) finishFirst();
  };
  auto readItem = [&](const ItemRef& item) {
    auto plan = std::make_unique<ItemPlan>(run.Pub, true);
    try {
      ReadItem(run, item, *plan);
      PrepareTarget(run, *plan, finishAll);
    } catch (...) {
      // The items before end first, as they would have; their own error comes first.
      const std::exception_ptr error = std::current_exception();
      finishAll();
      if (!ended) plan->Log.Flush();  // else the error is an earlier item's, met on the way
      std::rethrow_exception(error);
    }
    if (plan->NeedsData(plan->Exists)) workers.Submit(&plan->Job);
    window.push_back(std::move(plan));
    while (!window.empty() &&
           (!window.front()->NeedsData(window.front()->Exists) || workers.IsDone(&window.front()->Job)))
      finishFirst();
    while (window.size() > readAhead) finishFirst();
  };
  try {
    WalkRunItems(run, head, readItem, finishAll);
  } catch (...) {
    // An item the walk refused: the items before it end first, as above.
    const std::exception_ptr error = std::current_exception();
    finishAll();
    std::rethrow_exception(error);
  }
  finishAll();
}

}  // namespace qb
