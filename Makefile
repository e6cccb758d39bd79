# The README's commands. Each installs the Debian packages it needs first
# (as root through apt-get; otherwise it prints the apt-get line to run).
BUILD ?= build
JOBS ?= $(shell nproc)
# Warnings are errors for developers and CI; WERROR=OFF (or plain cmake) for a release.
WERROR ?= ON

# What each target needs, on top of what building needs.
BUILD_PACKAGES := build-essential cmake pkg-config libncurses-dev libtelnet-dev zlib1g-dev
SERVE_PACKAGES := python3
PACKAGE_PACKAGES := dpkg-dev file lintian
SCREENSHOT_PACKAGES := ansilove
TEST_PACKAGES := libgtest-dev libvterm-dev tmux python3 mandoc man-db fortunes-min libtelnet-utils \
                 $(PACKAGE_PACKAGES) $(SCREENSHOT_PACKAGES) \
                 vde2 iproute2
BENCH_PACKAGES := libbenchmark-dev libvterm-dev tmux python3 fortunes-min fortune-mod time
FUZZ_PACKAGES := clang libclang-rt-dev libvterm-dev
FORMAT_PACKAGES := clang-format

.PHONY: all build test run clean bench serve fuzz check-sanitize install uninstall package screenshots format format-check

all: build

# $(call install_packages,PACKAGES): the missing ones, in one apt-get. Another
# apt run (unattended-upgrades, a second make) is waited for, up to
# APT_WAIT seconds: apt-get waits for dpkg's lock itself, and the package
# lists' lock, which apt-get update does not wait for, is tried every 5 s.
APT_WAIT ?= 300
define install_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; waited=0; \
	    until out=$$(apt-get update -qq 2>&1); do \
	      case $$out in *"Could not get lock"*) [ $$waited -lt $(APT_WAIT) ] ;; *) false ;; esac || { echo "$$out"; exit 1; }; \
	      [ $$waited -gt 0 ] || echo "waiting for another apt run to finish (up to $(APT_WAIT) s)"; \
	      sleep 5; waited=$$((waited + 5)); \
	    done; \
	    apt-get -o DPkg::Lock::Timeout=$(APT_WAIT) install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

# $(call configure,DIR,-D OPTIONS[,ENVIRONMENT]): cmake runs only when the
# cache lacks one of the options, so a build directory is never regenerated
# under a test run that uses it (the install check builds the tree it runs from).
define configure
	@cache=$(1)/CMakeCache.txt; need=0; [ -f $$cache ] || need=1; \
	for o in $(2); do o=$${o#-D}; grep -qx "$${o%%=*}:[A-Z]*=$${o#*=}" $$cache 2>/dev/null || need=1; done; \
	[ $$need = 0 ] || $(3) cmake -S . -B $(1) $(2)
endef

# Only what the door and its installation need: the tests build the rest.
build:
	$(call install_packages,$(BUILD_PACKAGES))
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINBOX_WERROR=$(WERROR))
	cmake --build $(BUILD) -j $(JOBS) --target grinbox compressed_docs

test:
	$(call install_packages,$(BUILD_PACKAGES) $(TEST_PACKAGES))
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINBOX_WERROR=$(WERROR) -DGRINBOX_TESTS=ON)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run && cp data/grinbox.dat data/grinbox.hlp $(BUILD)/run/
	cd $(BUILD)/run && ../grinbox $(ARGS)

# A local telnet port (PORT, default 2323) that starts one door per caller: telnet localhost 2323
serve: build
	$(call install_packages,$(SERVE_PACKAGES))
	rm -rf $(BUILD)/serve && mkdir -p $(BUILD)/serve && cp data/grinbox.dat data/grinbox.hlp $(BUILD)/serve/
	python3 tools/serve.py --door $(BUILD)/grinbox --install $(BUILD)/serve

# Benchmarks: every bench program and script, each reporting ratios measured side by side.
bench:
	$(call install_packages,$(BUILD_PACKAGES) $(BENCH_PACKAGES))
	$(call configure,$(BUILD)-bench,-DCMAKE_BUILD_TYPE=Release -DGRINBOX_WERROR=$(WERROR) -DGRINBOX_BENCH=ON)
	cmake --build $(BUILD)-bench -j $(JOBS)
	@set -e; for b in $(BUILD)-bench/bench/*_bench; do echo "== $$b"; $$b; done
	@set -e; for s in bench/*.sh; do [ -e "$$s" ] || continue; echo "== $$s"; BUILD=$(BUILD)-bench bash $$s; done

# The unit and end-to-end tests again, built with AddressSanitizer and UBSan.
check-sanitize:
	$(call install_packages,$(BUILD_PACKAGES) $(TEST_PACKAGES))
	$(call configure,$(BUILD)-sanitize,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINBOX_WERROR=$(WERROR) -DGRINBOX_TESTS=ON -DGRINBOX_SANITIZE=ON)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS each (FUZZ_JOBS processes side by side).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz:
	$(call install_packages,$(BUILD_PACKAGES) $(FUZZ_PACKAGES))
	$(call configure,$(BUILD)-fuzz,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINBOX_WERROR=$(WERROR) -DGRINBOX_FUZZ=ON,CXX=clang++)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) bash fuzz/run.sh $(BUILD)-fuzz

clean:
	rm -rf $(BUILD)

# The code's layout (.clang-format): format rewrites every C++ file of the
# tree in it, format-check fails on any file it would change.
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h')
format:
	$(call install_packages,$(FORMAT_PACKAGES))
	@clang-format -i $(FORMAT_FILES)

format-check:
	$(call install_packages,$(FORMAT_PACKAGES))
	@clang-format --dry-run --Werror $(FORMAT_FILES) && echo "format-check: every file in the layout"

# Installation: PREFIX and DESTDIR as usual (DESTDIR for staging and packages).
PREFIX ?= /usr/local

# What make install put where: CMake's install manifest, kept with the
# installed documentation (so that make clean cannot lose it) and listing
# itself last. Its paths are under PREFIX; DESTDIR goes in front of them.
DOCDIR = $(PREFIX)/share/doc/grinbox
RECORD = $(DOCDIR)/installed-files

# The program stripped, as in the .deb (the build keeps its debugging symbols).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	{ sed 's|^$(DESTDIR)||' $(BUILD)/install_manifest.txt; echo; echo "$(RECORD)"; } >"$(DESTDIR)$(RECORD)"

# Takes away exactly what make install recorded for the same DESTDIR and
# PREFIX, then the directories of grinbox's own that are left empty. Needs
# no build directory.
uninstall:
	@record="$(DESTDIR)$(RECORD)"; \
	if [ ! -f "$$record" ]; then \
	  echo "make uninstall: nothing installed with DESTDIR=$(DESTDIR) PREFIX=$(PREFIX) (no $$record)"; exit 1; \
	fi; \
	while IFS= read -r f || [ -n "$$f" ]; do \
	  [ -n "$$f" ] || continue; f="$(DESTDIR)$$f"; rm -f "$$f"; d=$$(dirname "$$f"); \
	  while case "$$d/" in */grinbox/*) true ;; *) false ;; esac && rmdir "$$d" 2>/dev/null; do d=$$(dirname "$$d"); done; \
	done <"$$record"

# The .deb, in $(BUILD)/, and what lintian says of it (errors fail the target).
package: build
	$(call install_packages,$(PACKAGE_PACKAGES))
	rm -f $(BUILD)/grinbox_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/grinbox_*.deb

# docs/*.png, drawn from the door's own screens.
screenshots: build
	$(call install_packages,$(SCREENSHOT_PACKAGES))
	bash docs/screenshots.sh $(BUILD)
