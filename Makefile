# A thin front for CMake. Every target first installs the packages that are missing.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
BENCH_FLAGS ?=
CMAKE_FLAGS ?=

CLANG := -DCMAKE_CXX_COMPILER=clang++
SOURCES = $(shell find include src tools tests fuzz bench -name '*.h' -o -name '*.cpp' 2>/dev/null)

# $(call build,directory,target,options)
build = cmake -S . -B $1 -G Ninja --log-level=WARNING $(CMAKE_FLAGS) $3 && \
        cmake --build $1 -j $(JOBS) --target $2
run_tests = ctest --test-dir $1 -j $(JOBS) --output-on-failure --no-tests=error

.PHONY: all packages demo test test-asan test-tsan bench fuzz format check-format clean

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

check-format: packages
	@clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf build build-*
