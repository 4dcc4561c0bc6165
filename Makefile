# Set-up, build, run and test. Every target installs what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
FILE       ?=
MAKEFLAGS  += --no-print-directory
XVFB       := xvfb-run -a -s "-screen 0 1280x1024x24"
CTEST_ENV  := QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software

.PHONY: deps configure build build-asan run run-glyphwerk run-tonalux test test-fast test-asan bench fuzz clean

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDELV_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

define run_gui
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found; starting under Xvfb (nothing will be visible)."; \
	  $(XVFB) $(1); \
	else $(1); fi
endef

run: build
	$(call run_gui,./$(BUILD)/mainapp/delv $(FILE))

run-glyphwerk: build
	$(call run_gui,./$(BUILD)/glyphwerk/glyphwerk)

run-tonalux: build
	$(call run_gui,./$(BUILD)/tonalux/tonalux)

test-fast: build
	cd $(BUILD) && $(CTEST_ENV) $(XVFB) ctest --output-on-failure -j$(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && $(CTEST_ENV) ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  $(XVFB) ctest --output-on-failure -j$(JOBS)

test: test-fast test-asan

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

# Every fuzz target for FUZZ_SECONDS each, FUZZ_JOBS at a time (or only
# those named in FUZZ_TARGETS); see tests/fuzz/run.sh.
FUZZ_SECONDS ?= 180
FUZZ_JOBS    ?= $(shell n=$$(( $$(nproc) / 2 )); [ $$n -ge 1 ] && echo $$n || echo 1)
FUZZ_TARGETS ?=
fuzz:
	@bash scripts/deps.sh fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) JOBS=$(JOBS) bash tests/fuzz/run.sh $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
