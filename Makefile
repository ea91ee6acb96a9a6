# A thin front for CMake. Every target first installs the packages that are missing.

SHELL := bash -o pipefail

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
BENCH_FLAGS ?=
CMAKE_FLAGS ?=

CLANG := -DCMAKE_CXX_COMPILER=clang++
SOURCES = $(shell find include src tools tests fuzz bench -name '*.h' -o -name '*.cpp')

# $(call configure,directory,options) and $(call build,directory,targets,options)
configure = cmake -S . -B $1 -G Ninja --log-level=WARNING $(CMAKE_FLAGS) $2
build = $(call configure,$1,$3) && cmake --build $1 -j $(JOBS) --target $2
run_tests = ctest --test-dir $1 -j $(JOBS) --output-on-failure --no-tests=error

.PHONY: all packages demo test test-asan test-tsan bench fuzz format lint clean

all: packages
	$(call build,build,tolvik)

packages:
	@scripts/install-packages

demo: packages
	$(call build,build,tolvik tolvik-host tolvik-camera)
	@scripts/demo build

test: packages
	$(call build,build,all)
	$(call run_tests,build)

test-asan: packages
	$(call build,build-asan,all,$(CLANG) -DTOLVIK_SANITIZE=address)
	$(call run_tests,build-asan)

test-tsan: packages
	$(call build,build-tsan,threads_test,$(CLANG) -DTOLVIK_SANITIZE=thread)
	$(call run_tests,build-tsan) -R '^threads\.'

# BENCH_FLAGS=--brief only shows that it works.
bench: packages
	$(call build,build,tolvik-bench)
	build/tolvik-bench $(BENCH_FLAGS)

fuzz: packages
	$(call build,build-fuzz,fuzzers,$(CLANG) -DTOLVIK_SANITIZE=fuzzer)
	scripts/fuzz build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

format: packages
	@clang-format -i $(SOURCES)

lint: packages
	@clang-format --dry-run --Werror $(SOURCES)
	@scripts/check-layers
	$(call configure,build-lint,$(CLANG) -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON)
	@find src tools bench -name '*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p build-lint --quiet 2>&1 | \
	  sed '/ warnings\? generated\.$$/d'

clean:
	rm -rf build build-*
