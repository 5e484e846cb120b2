# Set-up, build and run. `make run` starts the program, `make test` runs the
# whole test suite; both install what is missing first (as root) and configure.

PACKAGES := cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev console-data \
            nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev hp2xx socat \
            clang libclang-rt-14-dev
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test test-build bench fuzz clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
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

build/CMakeCache.txt: | deps
	cmake --preset default

build: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS) --target kemitrax kemitrax-calc

run: build
	./build/kemitrax

build-test/CMakeCache.txt: | deps
	cmake --preset test

test-build: deps build-test/CMakeCache.txt
	cmake --build build-test -j $(JOBS)

test: test-build
	ctest --test-dir build-test -j $(JOBS) --output-on-failure

bench: build
	cmake --build build -j $(JOBS)
	@for b in build/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# Fuzzing of the readers of outside data (tests/fuzz): each target runs
# FUZZ_SECONDS from its seed corpus; new inputs stay in build-fuzz/corpus,
# crashing ones in build-fuzz/artifacts (copy them to tests/fuzz/corpus once fixed).
FUZZ_SECONDS ?= 60
FUZZ_FLAGS ?=
FUZZ_TARGETS := conf messages fic1 pka pks system_json archive asf formula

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
	rm -rf build build-test build-fuzz
