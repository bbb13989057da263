# Beepline: `make run` starts the program on a simulated paging line, `make test`
# builds and runs every test.
# Both install the Debian packages they need first (with sudo when not root).

BUILD_DIR   := build
TEST_DIR    := build/asan
BENCH_DIR   := build/bench
FUZZ_DIR    := build/fuzz
JOBS        ?= $(shell nproc)
PREFIX      ?= /usr/local

PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev \
            libbenchmark-dev fonts-ipafont-gothic xdg-utils \
            dpkg-dev file desktop-file-utils appstream
FUZZ_PACKAGES := clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps fuzz-deps build run install deb test bench fuzz format lint clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

fuzz-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	tools/run_on_simulator.sh $(BUILD_DIR)

# make install [PREFIX=/usr/local] [DESTDIR=...]: the program, its tools,
# help page, desktop entry, icons and manual pages under PREFIX.
install: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@sudo=; if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" != 0 ] && ! [ -w "$(PREFIX)" ]; then sudo=sudo; fi; \
	echo "$$sudo cmake --install $(BUILD_DIR)"; DESTDIR="$(DESTDIR)" $$sudo cmake --install $(BUILD_DIR)

# make deb: build/beepline_<version>_<arch>.deb, for apt install ./build/beepline_*.deb
deb: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && cpack -G DEB
	dpkg-deb --info $(BUILD_DIR)/beepline_*.deb

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBEEPLINE_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBEEPLINE_TESTS=OFF -DBEEPLINE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	bench/run_all.sh $(BENCH_DIR)

fuzz: deps fuzz-deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEEPLINE_TESTS=OFF -DBEEPLINE_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

lint:
	@$(MAKE) --no-print-directory deps PACKAGES="clang-format git"
	tools/lint.sh

clean:
	rm -rf build
