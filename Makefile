# Set-up, build and run. `make run` starts the program, `make test` runs the
# whole test suite; both install what is missing first (as root) and configure.

PACKAGES := cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev console-data \
            nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev \
            libcairo2-dev fonts-dejavu-core poppler-utils hp2xx socat \
            clang libclang-rt-14-dev
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The browser build (make web, make web-serve): Debian's clang for wasm32-wasi.
WEB_PACKAGES := clang-14 lld-14 llvm-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 \
                libclang-rt-14-dev-wasm32 binaryen zopfli console-data python3
WEB_FONTS := default8x16 cp865-8x8 cp850-8x8
WEB_PORT ?= 8024
# The test suite also builds build-web/ and runs it in Node and in chromium.
TEST_PACKAGES := $(WEB_PACKAGES) nodejs chromium

.PHONY: all deps test-deps build run test test-build tsan bench fuzz clean web web-deps web-serve

all: build

# Installs the missing packages among $(1) (as root), or says which they are.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installation des paquets manquants :$$missing"; \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing || exit 1; \
	  else \
	    echo "Paquets manquants. Installez-les puis relancez make :"; \
	    echo "  sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

test-deps: deps
	$(call install_missing,$(TEST_PACKAGES))

build/CMakeCache.txt: | deps
	cmake --preset default

build: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS) --target kemitrax kemitrax-calc kemitrax-export kemitrax-tablet-sim

run: build
	./build/kemitrax

build-test/CMakeCache.txt: | deps
	cmake --preset test

# build-web/ too, with the data files of build-test/, for the BrowserBuild tests.
test-build: test-deps build-test/CMakeCache.txt
	cmake --build build-test -j $(JOBS)
	$(call web_site,build-test)

test: test-build tsan
	ctest --test-dir build-test -j $(JOBS) --output-on-failure

# The titration library's tests, threads included, under ThreadSanitizer in
# a build of their own (the sanitizer cannot share one with AddressSanitizer).
build-tsan/CMakeCache.txt: | deps
	cmake --preset tsan

tsan: deps build-tsan/CMakeCache.txt
	cmake --build build-tsan -j $(JOBS) --target test_titration
	build-tsan/tests/titration/test_titration

bench: build
	cmake --build build -j $(JOBS)
	@for b in build/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

web-deps:
	$(call install_missing,$(WEB_PACKAGES))

# build-web/: the page, its scripts, kemitrax.wasm, the seven data files and
# the help pages (made by the generators of the native build $(1)) and the
# fonts, uncompressed; then kemitrax.html, the same in one file, and a .gz
# beside each file (web/finish_site.py).
define web_site
	cmake --build $(1) -j $(JOBS) --target kx_data
	cmake -S src/platform/web -B build-web/cmake -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/src/platform/web/wasi-toolchain.cmake
	cmake --build build-web/cmake -j $(JOBS)
	mkdir -p build-web/fonts
	rm -f build-web/worker.js build-web/*.gz build-web/fonts/*.gz
	cp web/index.html web/*.js web/icon.svg web/kemitrax.webmanifest build-web/
	cp build-web/cmake/kemitrax.wasm build-web/
	cd $(1) && cp conf.fic mesc.fic mesm.fic mesl.fic fic1.fic pka.fic pks.fic aide.fic ../build-web/
	for f in $(WEB_FONTS); do gzip -dc /usr/share/consolefonts/$$f.psf.gz > build-web/fonts/$$f.psf || exit 1; done
	python3 web/finish_site.py build-web
endef

web: web-deps build/CMakeCache.txt
	$(call web_site,build)
	@echo "build-web/ est prêt : make web-serve, puis http://127.0.0.1:$(WEB_PORT)/ ; ou build-web/kemitrax.html seul"

web-serve: web
	python3 web/serve.py --dir build-web --port $(WEB_PORT)


# Fuzzing of the readers of outside data (tests/fuzz): each target runs
# FUZZ_SECONDS from its seed corpus; new inputs stay in build-fuzz/corpus,
# crashing ones in build-fuzz/artifacts (copy them to tests/fuzz/corpus once fixed).
FUZZ_SECONDS ?= 60
FUZZ_FLAGS ?=
FUZZ_TARGETS := conf messages fic1 pka pks system_json archive asf formula tablet

build-fuzz/CMakeCache.txt: | deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON -DKX_BENCH=OFF

fuzz: deps build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t build-fuzz/artifacts/$$t; \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; \
	  dict=""; [ -f tests/fuzz/$$t.dict ] && dict="-dict=tests/fuzz/$$t.dict"; \
	  ./build-fuzz/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$dict $(FUZZ_FLAGS) \
	    -artifact_prefix=build-fuzz/artifacts/$$t/ build-fuzz/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

clean:
	rm -rf build build-test build-web build-fuzz build-tsan
