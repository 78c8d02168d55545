#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/posix_common.h"

extern char** environ;

namespace qb::os {
namespace {

// A "Name:   123 kB" line of /proc/self/status, in bytes; 0 when it is missing.
uint64_t StatusKilobytes(const char* name) {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return 0;
  const size_t length = std::strlen(name);
  uint64_t value = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // The colon test rejects a longer field name that merely begins with the one wanted.
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      unsigned long long kb = 0;
      if (std::sscanf(line + length + 1, "%llu", &kb) == 1) value = kb * 1024;
      break;
    }
  }
  std::fclose(status);
  return value;
}

// The steps a child takes between its start and its program.
class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t& Get() { return actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Process::~Process() {
  // Kill alone would leave a zombie, so the child is reaped too.
  if (handle_ != 0) {
    Kill();
    Wait();
  }
}

bool Process::Start(const std::string& program, const std::vector<std::string>& args, const Setup& setup) {
  if (handle_ != 0) {
    errno = EBUSY;
    return false;
  }
  const std::string native = posix::NativePath(program);
  std::vector<std::string> words{native};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  const bool redirect = !setup.InputFile.empty();
  if (redirect != !setup.OutputFile.empty() || redirect != !setup.ErrorFile.empty()) {
    errno = EINVAL;
    return false;
  }
  SpawnActions actions;
  // The files first, so that relative names are this process's, then the folder. A name
  // with no system form stays empty, and its step fails.
  const std::string input = posix::NativePath(setup.InputFile), output = posix::NativePath(setup.OutputFile),
                    error = posix::NativePath(setup.ErrorFile), workDir = posix::NativePath(setup.WorkDir);
  posix_spawn_file_actions_t* steps = &actions.Get();
  constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
  int rc = 0;
  if (redirect) {
    rc = ::posix_spawn_file_actions_addopen(steps, 0, input.c_str(), O_RDONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_addopen(steps, 1, output.c_str(), kWrite, 0644);
    if (rc == 0) rc = ::posix_spawn_file_actions_addopen(steps, 2, error.c_str(), kWrite, 0644);
  }
  if (rc == 0 && !setup.WorkDir.empty()) rc = ::posix_spawn_file_actions_addchdir_np(steps, workDir.c_str());
  pid_t pid = 0;
  if (rc == 0) rc = ::posix_spawn(&pid, native.c_str(), steps, nullptr, argv.data(), environ);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  handle_ = pid;
  return true;
}

bool Process::IsStarted() const { return handle_ != 0; }

bool Process::Kill() {
  if (handle_ == 0) {
    errno = ESRCH;
    return false;
  }
  return ::kill(static_cast<pid_t>(handle_), SIGKILL) == 0;
}

int Process::Wait() {
  if (handle_ == 0) return -1;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(static_cast<pid_t>(handle_), &status, 0);
  } while (got < 0 && errno == EINTR);
  // Cleared even on failure: once reaped, the pid may belong to another process, which a later
  // Kill would hit.
  handle_ = 0;
  if (got < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // As shells report it: SIGKILL, number 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

uint32_t ProcessHandleCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  uint32_t count = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count > 0 ? count - 1 : 0;  // the listing's own descriptor
}

uint64_t PrivateBytes() { return StatusKilobytes("RssAnon"); }

uint64_t PeakResidentBytes() { return StatusKilobytes("VmHWM"); }

}  // namespace qb::os
