# Front door: `make demo` and `make test` install what is missing, build and run.
JOBS ?= $(shell nproc)
export WINEPREFIX := $(CURDIR)/build/wineprefix
export WINEDEBUG := -all

.PHONY: all deps build build-native build-win32 test test-native test-win32 demo bench fuzz clean

all: build

deps:
	@sh scripts/install-deps

build: deps build-native build-win32

build-native:
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

build-win32:
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

test: build test-native test-win32

test-native:
	@ctest --preset native -j $(JOBS)

test-win32:
	@ctest --preset win32 -j $(JOBS)

demo: build
	@sh scripts/demo

bench: deps
	@cmake --preset native-release >/dev/null
	@cmake --build --preset native-release -j $(JOBS)
	@sh bench/run

clean:
	rm -rf build
