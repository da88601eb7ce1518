# The front door: `make` builds the program, `make test` runs every suite under
# the sanitizers, `make demo` runs the whole chain on the bundled example.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
TEST_BUILD ?= build/test
CMAKE ?= cmake

.PHONY: all packages test-packages release test demo fuzz bench install clean

all: release

# What the build needs from Debian: installed when run as root, else named.
packages:
	@bash tools/ensure-packages
test-packages:
	@bash tools/ensure-packages --for-tests

release: packages
	$(CMAKE) -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DTAVIK_TESTS=OFF
	$(CMAKE) --build $(BUILD)/release -j $(JOBS)
	@mkdir -p $(BUILD)
	@cp $(BUILD)/release/tavik $(BUILD)/tavik
	@cp $(BUILD)/release/tavik-preview $(BUILD)/tavik-preview
	@cp $(BUILD)/release/tavik-build $(BUILD)/tavik-build

test: test-packages
	$(CMAKE) -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON
	$(CMAKE) --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure --timeout 300 -j $(JOBS)

# Each fuzz target runs for FUZZ_SECONDS on its seeds (and the shared damaged GIFs);
# new findings land in fuzz/crashes/TARGET, which `make test` replays.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build/fuzz
fuzz:
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTAVIK_FUZZ=ON -DTAVIK_TESTS=OFF
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS)
	@for target in $(FUZZ_BUILD)/fuzz/*_fuzzer; do \
	  name=$$(basename $$target); \
	  mkdir -p fuzz/corpus/$$name fuzz/crashes/$$name $(FUZZ_BUILD)/work/$$name; \
	  extra=; \
	  case $$name in gif_reader_fuzzer|code_path_fuzzer|extract_fuzzer|sheet_commands_fuzzer) \
	    [ -d ../shared/corpus/gif-malformed ] && extra=../shared/corpus/gif-malformed;; esac; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$target -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=fuzz/crashes/$$name/ \
	    $(FUZZ_BUILD)/work/$$name fuzz/corpus/$$name $$extra || exit 1; \
	done

bench:
	$(CMAKE) -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DTAVIK_TESTS=OFF -DTAVIK_BENCH=ON
	$(CMAKE) --build $(BUILD)/bench -j $(JOBS)
	@for program in $(BUILD)/bench/bench/*_bench; do echo "== $$program"; $$program || exit 1; done

demo: release
	@sh examples/demo.sh $(BUILD)

install: release
	$(CMAKE) --install $(BUILD)/release $(if $(PREFIX),--prefix $(PREFIX),)

clean:
	rm -rf $(BUILD)
