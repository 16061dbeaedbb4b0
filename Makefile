# Set-up, build and test on Debian 12. `make run` and `make test` install what is missing first.

BUILD_DIR ?= build
JOBS      ?= $(shell nproc)

# What the build, the tests and the editor need from Debian.
PACKAGES := cmake g++ make pkg-config \
            qt6-base-dev qt6-base-dev-tools libgl-dev \
            libjpeg62-turbo-dev zlib1g-dev \
            fonts-dejavu-core qt6-translations-l10n

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build run run-setup test bench clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/editor/treliocover

run-setup: build
	$(BUILD_DIR)/installer/treliocoversetup

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in drag project export; do \
	  if [ -x $(BUILD_DIR)/bench/bench_$$b ]; then echo "== bench_$$b"; QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/bench/bench_$$b || exit 1; fi; \
	done

clean:
	rm -rf $(BUILD_DIR)
