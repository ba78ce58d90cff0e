# The newcomer's commands: make run, make test, make game. See README.md.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
CLANG_BUILD := build-clang
WIN_BUILD := build-win
WIN_HOST := $(WIN_BUILD)/host
# Wine's tests each start a Wine server and windows of their own: more at once than this
# only makes them wait for each other.
WIN_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
FUZZ_SECONDS ?= 5
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps deps-game deps-tests configure game run test unit-test asan-test clang-check format format-check fuzz fuzz-brief fuzz-build bench clean install uninstall deb deb-check deb-same deb-chroot windows windows-test deps-windows

all: game

# What each command needs, from the lists in scripts/packages/.
deps-game:
	@bash scripts/deps.sh game
deps-tests:
	@bash scripts/deps.sh game tests tests-extra
deps:
	@bash scripts/deps.sh game tests tests-extra package windows
deps-windows:
	@bash scripts/deps.sh game windows

# A new build folder is configured without the tests, which only the game's list does not
# cover (gtest); make unit-test and make bench turn them on, and they stay on.
configure: deps-game
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF) $(CMAKE_FLAGS)

game: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@echo "game folder: $(BUILD)/game"

run: game
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No desktop to show the window on (DISPLAY is not set). Start make run from a desktop session."; exit 1; fi
	cd $(BUILD)/game && ./numo

# The tests and benchmarks are built for these commands, and make test's builds stop at a
# warning; the prerequisites (game, configure) inherit the flags.
unit-test bench: CMAKE_FLAGS += -DBUILD_TESTING=ON
unit-test test: CMAKE_FLAGS += -DNUMO_WERROR=ON

# The real-window tests share the machine with everything else make test runs; one whose
# window manager lost a key under that load runs again, up to three times in all, where a
# fault of the game fails every time.
unit-test: deps-tests game
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --repeat until-pass:3

asan-test: deps-tests
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNUMO_SANITIZE=ON -DNUMO_WERROR=ON -DBUILD_TESTING=ON
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE no-sanitize

fuzz-build: deps-tests
	@CC=clang CXX=clang++ cmake -S fuzz -B $(FUZZ_BUILD)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-brief: fuzz-build
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz: FUZZ_SECONDS = 300
fuzz: fuzz-build
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The game once more with clang, which has no option to convert texts: they must come out
# as the same CP932 bytes all the same.
clang-check: deps-tests
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DNUMO_WERROR=ON
	@cmake --build $(CLANG_BUILD) -j $(JOBS) --target numo cp932_compiled_tests
	@bash tests/tools/cp932/clang_texts.sh $(CLANG_BUILD)

# The C++ sources laid out as .clang-format says: make format mends them, make test checks.
format: deps-tests
	@bash scripts/format.sh fix
format-check: deps-tests
	@bash scripts/format.sh check

test: deps format-check unit-test asan-test clang-check fuzz-brief deb-check windows-test

# The game for 64-bit Windows, cross-built with mingw-w64: the game folder build-win/game,
# its zip and the setup program. The generators run on this machine, from build-win/host.
WIN_FLAGS ?=
windows-test: WIN_FLAGS += -DBUILD_TESTING=ON -DNUMO_WERROR=ON
windows: deps-windows
	@cmake -S . -B $(WIN_HOST) -DCMAKE_BUILD_TYPE=Release -DNUMO_TOOLS_ONLY=ON -DBUILD_TESTING=OFF
	@cmake --build $(WIN_HOST) -j $(JOBS)
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DNUMO_HOST_TOOLS_DIR=$(CURDIR)/$(WIN_HOST) $(if $(wildcard $(WIN_BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF) $(WIN_FLAGS)
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	@cmake --build $(WIN_BUILD) --target windows_packages
	@echo "game folder: $(WIN_BUILD)/game"

# The Windows build's tests under Wine, each real window on a virtual display of its own; the
# Linux game too, whose screens the Windows game's are compared with. A real window under
# Wine on a loaded machine now and then loses the keyboard focus to a window manager's whim:
# a test that fails is run again, up to three times in all, and a fault of the game fails
# all three.
windows-test: windows game
	cd $(WIN_BUILD) && ctest --output-on-failure -j $(WIN_JOBS) --repeat until-pass:3

# make install [PREFIX=/usr/local] [DESTDIR=stage]; PREFIX=$$HOME/.local for one player.
# It installs the existing build and builds only when there is none (scripts/install.sh).
install: deps-game
	@bash scripts/install.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"

# Learning what to remove installs into a throwaway stage, which writes the build's list of
# installed files anew: as with make install, that list stays the build folder owner's.
uninstall:
	@bash scripts/uninstall.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"
	@if [ -f $(BUILD)/install_manifest.txt ]; then chown --reference=$(BUILD) $(BUILD)/install_manifest.txt; fi

# The Debian package from a copy of the sources, built and tested the Debian way
# (dpkg-buildpackage); DEB_BUILD_OPTIONS=nocheck leaves the tests out.
deb:
	@bash scripts/deb.sh $(BUILD) $(JOBS)

# The package built once more without its tests, in a folder of another length, must be the
# same byte for byte as make deb's.
deb-same:
	@bash scripts/deb-same.sh $(BUILD) $(JOBS)

# The package and lintian's verdict on it (scripts/lintian.sh: --pedantic -I, failing on
# any tag but those of another Debian release's age), when the packaging tools are there, and that it
# does not depend on its build folder or on its tests. The package's build runs its tests
# again, in its own hardened build: they take a few seconds, and that is where a broken
# test stage of debian/rules shows.
deb-check:
	@if command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null && command -v lintian >/dev/null; then \
	  $(MAKE) --no-print-directory deb && \
	  bash scripts/lintian.sh $(BUILD)/deb/numo_*.deb && \
	  $(MAKE) --no-print-directory deb-same; \
	else echo "deb-check: skipped, the packaging tools are not installed (make deps installs them)"; fi

# The package built and checked as Debian's build services would, in a clean chroot of
# SUITE made with mmdebstrap: its Build-Depends, its tests, that suite's lintian. Needs root
# and the network to the Debian mirror; not part of make test (it takes many minutes).
SUITE ?= unstable
deb-chroot:
	@bash scripts/deb-chroot.sh $(SUITE) $(BUILD)/deb-chroot/$(SUITE) $(JOBS)

bench: deps-tests game
	@bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD) $(WIN_BUILD)
