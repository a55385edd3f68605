# The two commands of the README: `make run` and `make test`. Both install what is missing first.
JOBS ?= 2
BUILD ?= build
ARGS ?=
STAGES ?=
BIN := $(BUILD)/release/FerncoveDiskSpaceAnalyzer

.PHONY: all deps build run test bench windows clean

all: build

deps:
	@scripts/install-deps.sh build

build: deps
	@cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DFDSA_TESTS=OFF >/dev/null
	@ninja -C $(BUILD)/release -j $(JOBS) FerncoveDiskSpaceAnalyzer

run: build
	@$(BIN) $(ARGS)

# `make test STAGES="asan tsan"` runs only those groups of scripts/test.sh.
test:
	@scripts/install-deps.sh test
	@JOBS=$(JOBS) BUILD=$(BUILD) scripts/test.sh $(STAGES)

windows:
	@scripts/install-deps.sh windows
	@cmake -S . -B $(BUILD)/windows-release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DFDSA_TESTS=OFF >/dev/null
	@ninja -C $(BUILD)/windows-release -j $(JOBS) FerncoveDiskSpaceAnalyzer

bench: build
	@bench/compare.sh

clean:
	rm -rf $(BUILD)
