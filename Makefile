# Beepline: `make run` starts the program on a simulated paging line, `make test`
# builds and runs every test.
# Both install the Debian packages they need first (with sudo when not root).

BUILD_DIR   := build
TEST_DIR    := build/asan
BENCH_DIR   := build/bench
FUZZ_DIR    := build/fuzz
JOBS        ?= $(shell nproc)
PREFIX      ?= /usr/local

PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev nlohmann-json3-dev \
            libpq-dev postgresql-15 \
            libssl-dev libcrypt-dev libnet-snpp-perl \
            libcpp-httplib-dev prometheus-alertmanager curl openssl \
            libbenchmark-dev fonts-ipafont-gothic xdg-utils \
            dpkg-dev file desktop-file-utils appstream appstream-util xvfb x11-utils
FUZZ_PACKAGES := clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps fuzz-deps build run install uninstall deb test bench fuzz format lint clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

fuzz-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"

# build/ holds the program as a user builds it: no tests (they are built by
# `make test`, in build/asan) and warnings as warnings, so that a newer
# compiler cannot stop a build. make build, run and install share it.
CONFIGURE := cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
             -DBEEPLINE_TESTS=OFF -DBEEPLINE_WERROR=OFF
# What `make run` needs: the program, the simulator, and the encoder and the
# sender beside them (the README's scripts run build/beepline-send).
RUN_TARGETS := beepline beepline-pager beepline-encode beepline-send

build: deps
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	tools/run_on_simulator.sh $(BUILD_DIR)

# make install [PREFIX=/usr/local] [DESTDIR=...]: the program, its tools,
# help page, desktop entry, icons, manual pages, copyright and changelog
# under PREFIX. make uninstall [DESTDIR=...] removes them again, by the list
# the install wrote (build/install_manifest.txt), and the folders the install
# made (build/install_folders.txt) once they are empty.
install: deps
	$(CONFIGURE) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@sudo=; if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" != 0 ] && ! [ -w "$(PREFIX)" ]; then sudo=sudo; fi; \
	echo "$$sudo cmake --install $(BUILD_DIR)"; DESTDIR="$(DESTDIR)" $$sudo cmake --install $(BUILD_DIR)

uninstall:
	@manifest=$(BUILD_DIR)/install_manifest.txt; \
	if ! [ -f "$$manifest" ]; then echo "make uninstall: no $$manifest: nothing was installed from $(BUILD_DIR)" >&2; exit 1; fi; \
	sudo=; if [ "$$(id -u)" != 0 ]; then \
	  while read -r file; do [ -w "$$(dirname "$(DESTDIR)$$file")" ] || sudo=sudo; done < "$$manifest"; \
	fi; \
	folders=$(BUILD_DIR)/install_folders.txt; \
	echo "$$sudo cmake -DMANIFEST=$$manifest -DFOLDERS=$$folders -P cmake/BeeplineUninstall.cmake"; \
	DESTDIR="$(DESTDIR)" $$sudo cmake -DMANIFEST="$$manifest" -DFOLDERS="$$folders" -P cmake/BeeplineUninstall.cmake && \
	rm -f "$$manifest" "$$folders"

# make deb: build/beepline_<version>_<arch>.deb, for apt install ./build/beepline_*.deb.
# Built in a folder of its own with Debian's build flags (hardening included),
# as Debian builds its packages, and installed under /usr.
# BEEPLINE_MAINTAINER="Name <address>" names the package's maintainer.
DEB_DIR := $(BUILD_DIR)/deb
deb: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(DEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  -DBEEPLINE_TESTS=OFF -DBEEPLINE_WERROR=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  $(if $(BEEPLINE_MAINTAINER),-DBEEPLINE_MAINTAINER="$(BEEPLINE_MAINTAINER)")
	cmake --build $(DEB_DIR) -j $(JOBS)
	rm -f $(BUILD_DIR)/beepline_*.deb $(DEB_DIR)/beepline_*.deb
	cd $(DEB_DIR) && cpack -G DEB
	mv $(DEB_DIR)/beepline_*.deb $(BUILD_DIR)/
	dpkg-deb --info $(BUILD_DIR)/beepline_*.deb

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBEEPLINE_SANITIZE=ON -DBEEPLINE_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBEEPLINE_TESTS=OFF -DBEEPLINE_BENCH=ON -DBEEPLINE_WERROR=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	bench/run_all.sh $(BENCH_DIR)

fuzz: deps fuzz-deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEEPLINE_TESTS=OFF -DBEEPLINE_FUZZ=ON -DBEEPLINE_WERROR=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

lint:
	@$(MAKE) --no-print-directory deps PACKAGES="clang-format git"
	tools/lint.sh

clean:
	rm -rf build
