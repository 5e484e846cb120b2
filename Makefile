# Set-up, build and run. `make run` starts the program, `make test` runs the
# whole test suite; both install what is missing first (as root) and configure.

PACKAGES := cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev console-data \
            nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev hp2xx socat
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test test-build bench clean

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
	cmake --build build -j $(JOBS) --target kemitrax kemitrax-calc kemitrax-export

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

clean:
	rm -rf build build-test
