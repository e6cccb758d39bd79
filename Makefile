# The README's commands. Each installs the Debian packages it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := build-essential cmake pkg-config libncurses-dev libtelnet-dev libgtest-dev \
            libbenchmark-dev libvterm-dev tmux python3 clang mandoc man-db ansilove

.PHONY: all deps build test run clean bench serve fuzz check-sanitize

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run && cp data/grinbox.dat data/grinbox.hlp $(BUILD)/run/
	cd $(BUILD)/run && ../grinbox $(ARGS)

# A local telnet port (PORT, default 2323) that starts one door per caller: telnet localhost 2323
serve: build
	rm -rf $(BUILD)/serve && mkdir -p $(BUILD)/serve && cp data/grinbox.dat data/grinbox.hlp $(BUILD)/serve/
	python3 tools/serve.py --door $(BUILD)/grinbox --install $(BUILD)/serve

# Benchmarks: every bench program and script, each reporting ratios measured side by side.
bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DGRINBOX_BENCH=ON -DGRINBOX_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	@set -e; for b in $(BUILD)-bench/bench/*_bench; do echo "== $$b"; $$b; done
	@set -e; for s in bench/*.sh; do [ -e "$$s" ] || continue; echo "== $$s"; BUILD=$(BUILD)-bench bash $$s; done

# The unit and end-to-end tests again, built with AddressSanitizer and UBSan.
check-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINBOX_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS each (FUZZ_JOBS processes side by side).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="clang libclang-rt-dev"
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINBOX_FUZZ=ON -DGRINBOX_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) bash fuzz/run.sh $(BUILD)-fuzz

clean:
	rm -rf $(BUILD)

# Installation: PREFIX and DESTDIR as usual (DESTDIR for staging and packages).
PREFIX ?= /usr/local
.PHONY: install uninstall package screenshots

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/grinbox" "$(DESTDIR)$(PREFIX)/share/man/man1/grinbox.1" \
	      "$(DESTDIR)$(PREFIX)/share/doc/grinbox/README.md" \
	      "$(DESTDIR)$(PREFIX)/share/doc/grinbox/examples/grinbox.dat" \
	      "$(DESTDIR)$(PREFIX)/share/doc/grinbox/examples/grinbox.hlp" \
	      "$(DESTDIR)$(PREFIX)/share/doc/grinbox/examples/grinbox-door.sh"
	rmdir "$(DESTDIR)$(PREFIX)/share/doc/grinbox/examples" "$(DESTDIR)$(PREFIX)/share/doc/grinbox" 2>/dev/null || true

# The .deb, in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

# docs/*.png, drawn from the door's own screens.
screenshots: build
	bash docs/screenshots.sh $(BUILD)
