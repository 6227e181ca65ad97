# Orogena: fractal landscapes and a fly-over viewer.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-thread
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build web test test-sanitize test-thread fuzz run bench clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The browser page alone: build/web/landview.html (the main build makes it too).
web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target web

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -DSANITIZE=ON -DLANDVIEW_WEB=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests of the work spread over threads (landexport's reader, landgen's growth in
# blocks and its ordered writer, each with the programs they run) under ThreadSanitizer.
THREAD_TESTS = ^(SceneReader|SceneParts|BrokenInput|GrowthInBlocks|MatrixPasses|Writers)\.|/GrowthInBlocksCase\.
test-thread: deps
	@cmake -S . -B $(TSAN_BUILD) -DTHREAD_SANITIZE=ON -DLANDVIEW_WEB=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target landgen_tests landexport_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '$(THREAD_TESTS)'

# Every fuzz target for FUZZ_SECONDS (default 60) each, built with clang in $(FUZZ_BUILD)/.
fuzz: deps
	@./fuzz/run.sh $(FUZZ_BUILD)

# An earlier make run configured $(BUILD) with LANDVIEW_MAP set to the random map it wrote
# there; that setting is dropped, so $(BUILD) is built with the shipped map again.
run: deps
	@if grep -qsx 'LANDVIEW_MAP:FILEPATH=$(abspath $(BUILD))/FRACTAL.INC' $(BUILD)/CMakeCache.txt; then \
	  cmake -U LANDVIEW_MAP -S . -B $(BUILD) >/dev/null; fi
	@$(MAKE) --no-print-directory build
	@./scripts/run.sh $(BUILD)

bench: build
	@./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
