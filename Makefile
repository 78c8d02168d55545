# Front door: `make demo` and `make test` install what is missing, build and run.
JOBS ?= $(shell nproc)
export WINEPREFIX := $(CURDIR)/build/wineprefix
export WINEDEBUG := -all

# Fuzzing: `make fuzz` runs every target for FUZZ_SECONDS; `make test` for FUZZ_SMOKE_SECONDS.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 10

# Where `make install` puts the tool, the library, the header and the manual page.
PREFIX ?= /usr/local

.PHONY: all deps build build-native build-release build-win32 build-win64 build-fuzz test test-native \
        test-win32 test-win64 test-fuzz test-ship demo bench fuzz install package dist clean

all: build

deps:
	@sh scripts/install-deps

build: deps build-native build-release build-win32 build-win64

build-native:
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

# The optimised Linux build that is installed and packaged; sanitizers are for the tests.
build-release:
	@cmake --preset native-release >/dev/null
	@cmake --build --preset native-release -j $(JOBS)

build-win32:
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

build-win64:
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64 -j $(JOBS)

test: build test-native test-win32 test-win64 test-fuzz test-ship

# What `make install`, `make package` and `make dist` give, and the READMEs' examples.
test-ship: build
	@sh tests/shell/ship_test.sh
	@sh tests/shell/readme_test.sh

test-native:
	@ctest --preset native -j $(JOBS)

# Every Windows suite is a Wine process talking to one wineserver; four at a time keep the
# server's load, and so the run's time, predictable.
WINE_JOBS ?= 4

test-win32:
	@ctest --preset win32 -j $(WINE_JOBS)

test-win64:
	@ctest --preset win64 -j $(WINE_JOBS)

# The fuzz targets (clang), with seeds packed by the native library.
build-fuzz: build-native
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@sh fuzz/make-seeds >/dev/null

test-fuzz: build-fuzz
	@sh fuzz/run $(FUZZ_SMOKE_SECONDS)

fuzz: deps build-fuzz
	@sh fuzz/run $(FUZZ_SECONDS)

# The demo's own output only: the build is quiet, its log shown when it fails.
demo: deps
	@mkdir -p build
	@$(MAKE) -s build-native build-release build-win32 build-win64 >build/demo-build.log 2>&1 || \
	  { tail -n 40 build/demo-build.log; echo "make demo: the build failed; the whole log is build/demo-build.log"; exit 1; }
	@sh scripts/demo

bench: deps
	@python3 bench/run

install: build-release
	@DESTDIR="$(DESTDIR)" cmake --install build/native-release --prefix "$(PREFIX)"

# build/*.deb: libquenby1, libquenby-dev, quenby, python3-quenby and their -dbgsym
# packages, built by dpkg-buildpackage from debian/.
package: deps
	@JOBS=$(JOBS) sh scripts/make-package

# build/quenby-VERSION-windows.zip (x86/ and x64/) and its -debug.zip: scripts/make-dist.
dist: deps build-win32 build-win64
	@sh scripts/make-dist

clean:
	rm -rf build
