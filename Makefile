# Every command runs inside the Debian unstable build root (scripts/bootstrap creates it,
# scripts/in-env enters it).
SHELL := /bin/bash
IN_ENV := scripts/in-env
BUILD := build
BUILD_ASAN := build-asan
BUILD_ASAN_MODULE := build-asan-module
JOBS ?= $(shell nproc)

.PHONY: all env build build-asan build-asan-module demo test test-engine test-python test-asan \
  test-python-asan test-wheel regen bench clean

all: build

env:
	@scripts/bootstrap

$(BUILD)/build.ninja: | env
	$(IN_ENV) cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: env $(BUILD)/build.ninja
	$(IN_ENV) cmake --build $(BUILD) -j $(JOBS)

$(BUILD_ASAN)/build.ninja: | env
	$(IN_ENV) cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DPELLURA_SANITIZE=ON -DPELLURA_BUILD_MODULE=OFF -DPELLURA_BUILD_BENCH=OFF

build-asan: env $(BUILD_ASAN)/build.ninja
	$(IN_ENV) cmake --build $(BUILD_ASAN) -j $(JOBS) --target engine_tests

# The module alone (with what it ships beside it): the demo needs no test or benchmark program.
# The page it renders goes into the build folder, which lies at the same path inside the build
# root and outside it.
demo: env $(BUILD)/build.ninja
	$(IN_ENV) cmake --build $(BUILD) -j $(JOBS) --target pellura_core
	$(IN_ENV) env PYTHONPATH=$(BUILD)/python python3 examples/demo.py examples/sample.pdf \
	  $(BUILD)/demo-page1.png

test-engine: build
	$(IN_ENV) $(BUILD)/engine_tests --gtest_brief=1

test-python: build
	$(IN_ENV) env PYTHONPATH=$(BUILD)/python python3 -m pytest -q tests/python

test: test-engine test-python

test-asan: build-asan
	$(IN_ENV) env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(BUILD_ASAN)/engine_tests --gtest_brief=1

# The module itself under the sanitizers, with the Python tests (and their mutated documents) run
# through it. The interpreter is not instrumented, so the sanitizer runtime is preloaded, with the
# C++ runtime whose exception throwing it wraps.
$(BUILD_ASAN_MODULE)/build.ninja: | env
	$(IN_ENV) cmake -S . -B $(BUILD_ASAN_MODULE) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DPELLURA_SANITIZE=ON -DPELLURA_BUILD_BENCH=OFF

build-asan-module: env $(BUILD_ASAN_MODULE)/build.ninja
	$(IN_ENV) cmake --build $(BUILD_ASAN_MODULE) -j $(JOBS) --target pellura_core

test-python-asan: build-asan-module
	$(IN_ENV) env PYTHONPATH=$(BUILD_ASAN_MODULE)/python PYTHONMALLOC=malloc \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  bash -c 'LD_PRELOAD="$$(c++ -print-file-name=libasan.so) $$(c++ -print-file-name=libstdc++.so)" \
	    exec python3 -m pytest -q tests/python'

# Builds the wheel, repairs it into a manylinux wheel carrying FreeType and HarfBuzz, installs it
# into an empty folder and runs the smoke test from / with the build root's FreeType and HarfBuzz
# unreadable, comparing with what the module of the in-repository build reads.
test-wheel: build
	$(IN_ENV) env CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) bash tests/wheel/run_smoke_test.sh

regen: env
	$(IN_ENV) bash tools/regen.sh

# Also the fonts the build copies (fonts/) and cuts (resources/fonts/urw/) into the source tree.
clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_ASAN_MODULE) build-wheel fonts resources/fonts/urw
	rmdir resources/fonts resources 2>/dev/null || true

# Runs every benchmark program (bench/*_bench.cpp) and script (bench/*_bench.py) from an optimised
# build. BASELINE=DIR (a folder inside this repository holding another build's module, such as
# build-base/python) is measured beside this build by the scripts that take --baseline.
BASELINE ?=
bench: build
	@set -e; for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] || continue; echo "== $$b"; $(IN_ENV) "$$b"; done
	@set -e; for b in bench/*_bench.py; do [ -f "$$b" ] || continue; echo "== $$b"; \
	  base=(); if [ -n "$(BASELINE)" ] && grep -q -e '"--baseline"' "$$b"; then base=(--baseline "$(BASELINE)"); fi; \
	  $(IN_ENV) env PYTHONPATH=$(BUILD)/python python3 "$$b" "$${base[@]}"; done
