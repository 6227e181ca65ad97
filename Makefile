# Orogena: fractal landscapes and a fly-over viewer.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-thread
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PROGRAMS   := landgen landexport landview landview-capture

.PHONY: all deps configure build web test test-sanitize test-thread fuzz run bench clean

all: build

# Every set of packages the targets below install (scripts/install-deps.sh names them).
deps:
	@./scripts/install-deps.sh all

# Configures $(BUILD) with the settings given (1), and with (2) as well when $(BUILD) is new:
# a build/ first made by make run builds the programs only until a target asks for more.
configure_build = cmake -S . -B $(BUILD) $(1) \
	$$(test -f $(BUILD)/CMakeCache.txt || echo '$(2)') $(CMAKE_ARGS) >/dev/null

configure:
	@./scripts/install-deps.sh test
	@$(call configure_build,-DOROGENA_TESTS=ON -DOROGENA_BENCH=ON -DLANDVIEW_WEB=ON,)

# Everything: the programs, the tests, the benchmarks' programs and the browser page.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The browser page alone: build/web/landview.html.
web:
	@./scripts/install-deps.sh web
	@$(call configure_build,-DLANDVIEW_WEB=ON,-DOROGENA_TESTS=OFF -DOROGENA_BENCH=OFF)
	@cmake --build $(BUILD) -j $(JOBS) --target web

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	@./scripts/install-deps.sh sanitize
	@cmake -S . -B $(SAN_BUILD) -DSANITIZE=ON -DOROGENA_TESTS=ON -DLANDVIEW_WEB=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests of the work spread over threads (landexport's reader, landgen's growth in
# blocks and its ordered writer, the erosions and their band scheduler, each with the programs they
# run) under ThreadSanitizer.
THREAD_TESTS = ^(SceneReader|SceneParts|BrokenInput|GrowthInBlocks|MatrixPasses|Writers|InOrder|Erosion|Rivers|FlowRouting|GridBands)\.|/GrowthInBlocksCase\.
test-thread:
	@./scripts/install-deps.sh sanitize
	@cmake -S . -B $(TSAN_BUILD) -DTHREAD_SANITIZE=ON -DOROGENA_TESTS=ON -DLANDVIEW_WEB=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target landgen_tests landexport_tests common_tests terrain_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '$(THREAD_TESTS)'

# Every fuzz target for FUZZ_SECONDS (default 60) each, built with clang in $(FUZZ_BUILD)/.
fuzz:
	@./scripts/install-deps.sh fuzz
	@./fuzz/run.sh $(FUZZ_BUILD)

# Only what running needs: the four programs, no tests, no page. An earlier make run
# configured $(BUILD) with LANDVIEW_MAP set to the random map it wrote there; that setting is
# dropped, so $(BUILD) is built with the shipped map again.
run:
	@./scripts/install-deps.sh run
	@if grep -qsx 'LANDVIEW_MAP:FILEPATH=$(abspath $(BUILD))/FRACTAL.INC' $(BUILD)/CMakeCache.txt; then \
	  cmake -U LANDVIEW_MAP -S . -B $(BUILD) >/dev/null; fi
	@$(call configure_build,,-DOROGENA_TESTS=OFF -DOROGENA_BENCH=OFF -DLANDVIEW_WEB=OFF)
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	@./scripts/run.sh $(BUILD)

bench:
	@./scripts/install-deps.sh bench
	@$(call configure_build,-DOROGENA_BENCH=ON -DLANDVIEW_WEB=ON,-DOROGENA_TESTS=OFF)
	@cmake --build $(BUILD) -j $(JOBS)
	@./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
