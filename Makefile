# The newcomer's commands: make run, make test, make game. See README.md.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
CLANG_BUILD := build-clang
FUZZ_SECONDS ?= 5
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure game run test unit-test asan-test clang-check fuzz fuzz-brief bench clean install uninstall deb deb-check

all: game

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

game: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@echo "game folder: $(BUILD)/game"

run: game
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No desktop to show the window on (DISPLAY is not set). Start make run from a desktop session."; exit 1; fi
	cd $(BUILD)/game && ./numo

unit-test: game
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

asan-test: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNUMO_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE no-sanitize

fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S fuzz -B $(FUZZ_BUILD) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-brief: fuzz-build
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz: FUZZ_SECONDS = 300
fuzz: fuzz-build
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The game once more with clang, which has no option to convert texts: they must come out
# as the same CP932 bytes all the same.
clang-check: deps
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS) --target numo cp932_compiled_tests
	@bash tests/cp932/clang_texts.sh $(CLANG_BUILD)

test: unit-test asan-test clang-check fuzz-brief deb-check

# make install [PREFIX=/usr/local] [DESTDIR=stage]; PREFIX=$$HOME/.local for one player.
install: game
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@bash scripts/uninstall.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"

deb: game
	@bash scripts/deb.sh $(BUILD)

# The package and lintian's verdict on it, when the packaging tools are there.
deb-check:
	@if command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null && command -v lintian >/dev/null; then \
	  $(MAKE) --no-print-directory deb && lintian --fail-on error,warning --info $(BUILD)/deb/numo_*.deb; \
	else echo "deb-check: skipped, the packaging tools are not installed (make deps installs them)"; fi

bench: game
	@bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD)
