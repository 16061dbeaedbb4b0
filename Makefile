# Set-up, build and test on Debian 12. `make run` and `make test` install what is missing first.

BUILD_DIR ?= build
ASAN_DIR  ?= build-asan
FUZZ_DIR  ?= build-fuzz
JOBS      ?= $(shell nproc)
# How long `make fuzz` runs each fuzz target.
FUZZ_SECONDS ?= 60

# What building and running the editor need from Debian (dpkg-buildflags, in dpkg-dev,
# gives the build Debian's hardening flags); `make run` installs only these.
# libwebp writes WebP; Qt's image format plugins read TIFF and WebP pictures; libcsv reads
# the tables a merge takes its rows from.
RUN_PACKAGES := cmake g++ make pkg-config \
                qt6-base-dev qt6-base-dev-tools libgl-dev \
                libjpeg62-turbo-dev zlib1g-dev libdeflate-dev libwebp-dev libcsv-dev \
                qt6-image-formats-plugins \
                fonts-dejavu-core qt6-translations-l10n dpkg-dev
# And what the whole build and the tests need besides: file lets CPack find the package's
# dependencies; desktop-file-utils and shared-mime-info check and read the menu entry and
# the project file type; help2man writes the manual page; xvfb, xauth and xdotool give the
# shortcut tests an X server and a keyboard; poppler-utils check the PDF export; ImageMagick's
# resize is what the reduction of pictures is compared with.
PACKAGES := $(RUN_PACKAGES) file desktop-file-utils shared-mime-info help2man \
            xvfb xauth xdotool poppler-utils imagemagick
# What checks the Debian package: lintian, appstreamcli for its AppStream metadata and man
# for its manual page.
PACKAGE_PACKAGES := lintian appstream man-db
# What `make package-check` starts the editor's window with: a virtual display, and xdotool
# to find the window.
CHECK_PACKAGES := xvfb xdotool
# What the benchmarks compare with besides ImageMagick's convert: libwebp's cwebp.
BENCH_PACKAGES := webp
# What fuzzing needs besides: clang with libFuzzer and the sanitizer runtimes, and
# llvm-symbolizer for stack traces with file names and lines.
FUZZ_PACKAGES := clang libclang-rt-14-dev llvm

# The address and undefined-behaviour sanitizers; the first report ends the program, leaks
# included. An allocation too large to be had returns null, as it does without the
# sanitizer: that is how the code learns that a picture is too large (a null QImage).
ASAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
ASAN_ENV   := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:allocator_may_return_null=1 \
              UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

FUZZ_TARGETS := fuzz_project fuzz_bmp fuzz_picture fuzz_rtf fuzz_recovery fuzz_picture_content \
                fuzz_cli

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all run-deps deps fuzz-deps bench-deps package-deps configure build run run-setup test \
        test-asan bench package package-check fuzz-build fuzz-seeds fuzz clean

all: build

# $(call install-missing,PACKAGES): apt-get installs those of PACKAGES that are missing.
install-missing = missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

run-deps:
	@$(call install-missing,$(RUN_PACKAGES))

deps:
	@$(call install-missing,$(PACKAGES))

fuzz-deps: deps
	@$(call install-missing,$(FUZZ_PACKAGES))

bench-deps: deps
	@$(call install-missing,$(BENCH_PACKAGES))

package-deps: deps
	@$(call install-missing,$(PACKAGE_PACKAGES))

CONFIGURE := cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELIO_DPKG_BUILDFLAGS=ON

configure: deps
	$(CONFIGURE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the editor and what it links: the tests, benchmarks and installer build under
# `make test`, `make bench` and `make run-setup`.
run: run-deps
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target treliocover
	$(BUILD_DIR)/editor/treliocover

run-setup: build
	$(BUILD_DIR)/installer/treliocoversetup

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole suite built with the sanitizers, in a build directory of its own.
test-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)"
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

bench: bench-deps build
	@for b in drag project export output fields recovery cli; do \
	  if [ -x $(BUILD_DIR)/bench/bench_$$b ]; then echo "== bench_$$b"; QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/bench/bench_$$b || exit 1; fi; \
	done

# The editor as a Debian package, $(BUILD_DIR)/treliocover_<version>-<revision>_<arch>.deb,
# checked by lintian (no error, no warning) and appstreamcli.
package: package-deps build
	cd $(BUILD_DIR) && cpack -G DEB
	@ls -1 $(BUILD_DIR)/treliocover_*.deb
	lintian --fail-on error,warning --info --pedantic \
	        $$(ls -1t $(BUILD_DIR)/treliocover_*.deb | head -n 1)
	appstreamcli validate --no-net $(BUILD_DIR)/desktop/*.metainfo.xml

# Installs that package on this machine, uses it, removes it and checks nothing is left.
package-check: package
	@$(call install-missing,$(CHECK_PACKAGES))
	$(SUDO) desktop/check-package.sh $$(ls -1t $(BUILD_DIR)/treliocover_*.deb | head -n 1)

# Fuzz targets with clang; fuzz/CMakeLists.txt instruments every library of that build.
fuzz-build: fuzz-deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	      -DTRELIO_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz

# Made afresh each time, so the seeds follow the project's writers.
fuzz-seeds: fuzz-build
	rm -rf $(FUZZ_DIR)/seeds
	$(FUZZ_DIR)/fuzz/fuzz_seeds $(FUZZ_DIR)/seeds
	cp installer/resources/licence_rus.rtf $(FUZZ_DIR)/seeds/fuzz_rtf/

# Runs each target for FUZZ_SECONDS; fails when one crashed (inputs in $(FUZZ_DIR)/crashes/).
fuzz: fuzz-seeds
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
