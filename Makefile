# The two commands of the README do all set-up: `make run` and `make test`.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
CC    := clang
CXX   := clang++
CMAKE_COMMON := -G Ninja -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX)

BUILD      ?= build
TEST_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench

.PHONY: run build test deps configure-test build-test check-format format lint tsan bench clean

deps:
	@bash tools/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS)

# Opens the main window (an X display is needed; without one Kelmoria exits with 1).
run: build
	@if [ -z "$${DISPLAY:-}" ]; then \
	  echo "make run: there is no X display (DISPLAY is not set); Kelmoria needs one." >&2; \
	  echo "Start it from a desktop session, or try: xvfb-run -a $(BUILD)/bin/Kelmoria" >&2; \
	  exit 1; fi
	@$(BUILD)/bin/Kelmoria || { rc=$$?; \
	  if [ $$rc -eq 1 ]; then echo "make run: Kelmoria could not open the X display '$$DISPLAY'." >&2; fi; \
	  exit $$rc; }

configure-test: deps
	cmake -S . -B $(TEST_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DKELM_SANITIZE=ON -DKELM_WERROR=ON -DKELM_FUZZ=ON -DKELM_LINE_TABLES=ON -DKELM_FUZZ_SECONDS=15

build-test: configure-test
	cmake --build $(TEST_BUILD) -j $(JOBS)

# Format and lint checks first (cheap), then the sanitizer build and every test, then the
# tests that start threads once more under ThreadSanitizer.
test: deps check-format build-test
	bash tools/lint --changed $(TEST_BUILD)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) --no-print-directory tsan

check-format: deps
	bash tools/format --check

format: deps
	bash tools/format

lint: configure-test
	bash tools/lint --changed $(TEST_BUILD)

lint-all: configure-test
	bash tools/lint --all $(TEST_BUILD)

# Builds only the tests labelled tsan (and what they need), not the whole tree. Every report,
# also one of a program a test started, is printed and fails the run.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DKELM_TSAN=ON -DKELM_LINE_TABLES=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target kelm_tsan_tests
	rm -rf $(TSAN_BUILD)/sanitizer-logs && mkdir -p $(TSAN_BUILD)/sanitizer-logs
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L tsan --timeout 600; rc=$$?; \
	  for log in sanitizer-logs/*; do [ -f "$$log" ] || continue; rc=1; \
	    echo "--- ThreadSanitizer report of $$log:"; cat "$$log"; done; exit $$rc

bench: deps
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DKELM_BENCH=ON -DBUILD_TESTING=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/*; do [ -x "$$b" ] && [ -f "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(TSAN_BUILD) $(BENCH_BUILD)
