# Two jobs: `make run` builds what is missing and runs the system's main job on its built-in
# defaults; `make test` builds the sanitizer build and runs every test.
JOBS ?= $(shell nproc)
RUN_DIR := build/release
TEST_DIR := build/test

.PHONY: run test packages build-run build-test clean

# The Debian packages the build needs, installed when missing (the same list CI installs).
packages:
	bash .ci/run --packages-only

build-run: packages
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_TESTS=OFF >/dev/null
	cmake --build $(RUN_DIR) -j $(JOBS)

run: build-run
	$(RUN_DIR)/lvpc run

build-test:
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLV_SANITIZE=ON -DLV_TESTS=ON >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

clean:
	rm -rf build
