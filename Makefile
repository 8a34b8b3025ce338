# Entry points for people and CI. Every target first installs the Debian
# packages it needs and only those (scripts/install-deps.sh with the
# target's name), so each works on a fresh machine: `make demo` installs no
# test tools and builds without the tests; `make test` in the same build
# folder installs them and reconfigures with the tests.
BUILD ?= build
SAN_BUILD ?= build-san
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: build demo test test-san bench package clean

# configure DIR, TESTS, extra options: configure and build the build folder.
define configure
	cmake -S . -B $(1) -DLUG_BUILD_TESTS=$(2) $(3)
	cmake --build $(1) -j $(JOBS)
endef

build:
	bash scripts/install-deps.sh build
	$(call configure,$(BUILD),OFF,-DCMAKE_BUILD_TYPE=Release)

demo:
	bash scripts/install-deps.sh demo
	$(call configure,$(BUILD),OFF,-DCMAKE_BUILD_TYPE=Release)
	bash scripts/demo.sh $(BUILD)

test:
	bash scripts/install-deps.sh test
	$(call configure,$(BUILD),ON,-DCMAKE_BUILD_TYPE=Release)
	cd tools/tsql-check && npm ci --no-audit --no-fund --silent
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

test-san:
	bash scripts/install-deps.sh test
	$(call configure,$(SAN_BUILD),ON,-DCMAKE_BUILD_TYPE=Debug -DLUG_SANITIZE=ON)
	cd tools/tsql-check && npm ci --no-audit --no-fund --silent
	cd $(SAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

bench:
	bash scripts/install-deps.sh bench
	$(call configure,$(BUILD),OFF,-DCMAKE_BUILD_TYPE=Release)
	bash scripts/bench.sh $(BUILD)

# The Debian package lug-transfer_<version>-1_<arch>.deb in $(BUILD),
# checked with lintian (errors fail the target, warnings are shown).
package:
	bash scripts/install-deps.sh package
	$(call configure,$(BUILD),OFF,-DCMAKE_BUILD_TYPE=Release)
	cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake
	lintian --fail-on error $(BUILD)/lug-transfer_*.deb

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
