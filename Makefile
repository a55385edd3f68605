# The two commands of the README: `make run` and `make test`. Both install what is missing first.
JOBS ?= 2
BUILD ?= build
ARGS ?=
BIN := $(BUILD)/release/FerncoveDiskSpaceAnalyzer

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps.sh build

build: deps
	@cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DFDSA_TESTS=OFF >/dev/null
	@ninja -C $(BUILD)/release -j $(JOBS) FerncoveDiskSpaceAnalyzer

run: build
	@$(BIN) $(ARGS)

test:
	@scripts/install-deps.sh test
	@JOBS=$(JOBS) BUILD=$(BUILD) scripts/test.sh

bench: build
	@bench/compare.sh

clean:
	rm -rf $(BUILD)
