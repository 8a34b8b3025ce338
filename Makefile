# Entry points for people and CI. Both targets install missing Debian
# packages first, so they work on a fresh machine.
BUILD ?= build
SAN_BUILD ?= build-san
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps build demo test test-san bench package clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD)

test: build
	cd tools/tsql-check && npm ci --no-audit --no-fund --silent
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLUG_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd tools/tsql-check && npm ci --no-audit --no-fund --silent
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	bash scripts/bench.sh $(BUILD)

# The Debian package lug-transfer_<version>-1_<arch>.deb in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
