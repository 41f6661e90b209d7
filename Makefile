# Thin driver over CMake: `make`, `make run`, `make test`, `make bench`
# (BASELINE=program: also the poster timed without its PDF), `make verify`,
# `make fuzz`, `make install`, `make package`.
#
# Every target first checks the Debian packages it needs (tools/dependencies)
# and installs the missing ones; NO_INSTALL=1 stops with their names instead.
BUILD     ?= build
SAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
FUZZ_SECONDS ?= 60
# Looked for when a build is configured, after the packages are checked.
GEN        = $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
CMAKE     ?= cmake
CPACK     ?= cpack
WORKDIR   ?= poster
JOBS      := $(shell nproc 2>/dev/null || echo 2)
PREFIX    ?= /usr/local
ARGS      ?=
NO_INSTALL ?=

# The groups of tools/dependencies that each target needs; one check covers
# every target named on the command line.
DEPS_all       := program
DEPS_build     := program
DEPS_configure := program
DEPS_run       := program
DEPS_install   := program
DEPS_test      := program tests package
DEPS_test-fast := program tests package
DEPS_test-sanitize := program tests
DEPS_verify    := program tests
DEPS_bench     := program bench
DEPS_fuzz      := program fuzz
DEPS_package   := program package
DEPS_GROUPS    := $(sort $(foreach goal,$(or $(MAKECMDGOALS),all),$(DEPS_$(goal))))

.PHONY: all build configure run install test test-fast test-sanitize bench verify fuzz package clean deps

all: build

# Before anything is configured: the packages the targets need.
deps:
	@$(if $(DEPS_GROUPS),NO_INSTALL=$(NO_INSTALL) tools/install-dependencies $(DEPS_GROUPS),:)

# CMake re-runs itself when a CMakeLists.txt changes; these only make the
# first configuration, and again after one that failed.
$(BUILD)/.configured: | deps
	$(CMAKE) -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	touch $@

$(SAN_BUILD)/.configured: | deps
	$(CMAKE) -S . -B $(SAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRACHEAD_SANITIZE=ON
	touch $@

$(FUZZ_BUILD)/.configured: | deps
	$(CMAKE) -S . -B $(FUZZ_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DFRACHEAD_FUZZ=ON -DBUILD_TESTING=OFF
	touch $@

configure: $(BUILD)/.configured

build: configure
	$(CMAKE) --build $(BUILD)

# The program alone, not the tests and benchmarks; ARGS are its options
# (`make run ARGS="-n 2"`).
run: configure
	$(CMAKE) --build $(BUILD) --target frachead
	mkdir -p $(WORKDIR)
	cp assets/refhead.bmp $(WORKDIR)/refhead.bmp
	cd $(WORKDIR) && ../$(BUILD)/frachead $(ARGS)

# The program, its template and its manual page under PREFIX (DESTDIR is
# honoured).  The build is configured for PREFIX, the second place the
# program looks for its installed template.
install: configure
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	$(CMAKE) --build $(BUILD) --target frachead
	$(CMAKE) --install $(BUILD)

# The whole suite, then again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-fast test-sanitize

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-sanitize: $(SAN_BUILD)/.configured
	$(CMAKE) --build $(SAN_BUILD)
	cd $(SAN_BUILD) && ctest --output-on-failure -j$(JOBS)

# Micro-benchmarks, then whole posters: the settings on a 2 x 2 poster, and
# the program beside the unguarded anchor on 2 x 2 and 10 x 10 posters
# (without the printed poster, which the anchor does not make), then the
# printed poster on its own, and its Group 4 coder beside libtiff's.
# POSTER_ARGS go to every run of the program.
POSTER_ARGS ?= --no-pdf

bench: configure
	$(CMAKE) -S . -B $(BUILD) -DFRACHEAD_BENCH=ON
	$(CMAKE) --build $(BUILD)
	$(BUILD)/bench/frachead_bench
	$(BUILD)/bench/poster_bench $(BUILD)/frachead assets/refhead.bmp --anchor $(BUILD)/bench/poster_anchor \
	  -- $(POSTER_ARGS)
	$(BUILD)/bench/print_bench $(BUILD)/frachead assets/refhead.bmp $(BUILD)/print-bench 2 10 \
	  $(if $(BASELINE),--baseline $(BASELINE))
	$(BUILD)/bench/g4_bench $(BUILD)/frachead assets/refhead.bmp $(BUILD)/g4-bench

# Every tile of every poster size, each path of the guarded kernel that this
# processor runs against the exact kernel: long.
verify: build
	$(BUILD)/tools/frachead_verify

# Each fuzz target for FUZZ_SECONDS, from the seed corpus in fuzz/corpus/.
fuzz: $(FUZZ_BUILD)/.configured
	$(CMAKE) --build $(FUZZ_BUILD) --target fuzz_answer fuzz_description fuzz_job_header
	fuzz/run_all.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian package frachead_VERSION_ARCH.deb, in a build of its own for
# /usr (the program's installed template and manual page take the prefix).
package: | deps
	$(CMAKE) -S . -B $(PACKAGE_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  -DBUILD_TESTING=OFF -DFRACHEAD_PACKAGE=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	$(CMAKE) --build $(PACKAGE_BUILD) --target frachead
	cd $(PACKAGE_BUILD) && $(CPACK) -G DEB
	@ls $(PACKAGE_BUILD)/frachead_*.deb

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
