# The front door: `make` builds the program, `make test` runs every suite under
# the sanitizers, `make demo` runs the whole chain on the bundled example.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
TEST_BUILD ?= build/test
CMAKE ?= cmake

.PHONY: all release test demo fuzz bench install clean

all: release

release:
	$(CMAKE) -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DTAVIK_TESTS=OFF
	$(CMAKE) --build $(BUILD)/release -j $(JOBS)
	@mkdir -p $(BUILD)
	@cp $(BUILD)/release/tavik $(BUILD)/tavik

test:
	$(CMAKE) -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON
	$(CMAKE) --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

demo: release
	@sh examples/demo.sh $(BUILD)

install: release
	$(CMAKE) --install $(BUILD)/release $(if $(PREFIX),--prefix $(PREFIX),)

clean:
	rm -rf $(BUILD)
