# Thin driver over CMake: `make`, `make run`, `make test`, `make bench`.
BUILD   ?= build
GEN     := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
CMAKE   ?= cmake
WORKDIR ?= poster

.PHONY: all build configure run test bench verify clean

all: build

# CMake re-runs itself when a CMakeLists.txt changes; this only makes the
# first configuration, and again after one that failed.
$(BUILD)/.configured:
	$(CMAKE) -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	touch $@

configure: $(BUILD)/.configured

build: configure
	$(CMAKE) --build $(BUILD)

run: build
	mkdir -p $(WORKDIR)
	cp assets/refhead.bmp $(WORKDIR)/refhead.bmp
	cd $(WORKDIR) && ../$(BUILD)/frachead

test: build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

bench: build
	$(BUILD)/bench/frachead_bench

# Every tile of every poster size, fast kernel against exact kernel: long.
verify: build
	$(BUILD)/tools/frachead_verify

clean:
	rm -rf $(BUILD)
