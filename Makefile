# Two entry points for a fresh Debian 12 machine (as root):
#   make demo   builds the driver, the browser and the demo's images and
#               boots them in OVMF (x86-64); make demo ARCH=aa64 boots the
#               same zoo in AAVMF (AArch64), ARCH=ia32 in the 32-bit OVMF
#               (IA32), ARCH=arm in the 32-bit AAVMF (32-bit ARM),
#               ARCH=riscv64 in U-Boot (RISC-V 64, which has no EDK2
#               firmware in Debian); make demo FIRMWARE=uboot
#               ARCH=x64|aa64|arm|riscv64 boots it in U-Boot's UEFI
#               make demo FRONT=setup boots it (x64, aa64, ia32, arm) with
#               FileBrowserSetup.efi and the firmware's front page
#   make test   installs what is missing, builds both configurations and
#               runs every test, the OVMF, AAVMF and U-Boot ones included
# For integrators (docs/integration.md):
#   make images                       FileBrowseDxe.efi for every architecture, nothing else
#   make sign KEY=<key> CERT=<cert>   copies of them signed for Secure Boot
#   make check-images                 every firmware image built and checked (firmware/check-pe-image.sh)
# Build output goes to build/ (not tracked).

# libclang-rt-dev is Debian's unversioned name for the sanitizer and fuzzer
# runtime of the default clang (on Debian 12 it pulls libclang-rt-14-dev).
PACKAGES := clang lld llvm libclang-rt-dev cmake ninja-build googletest libgtest-dev libgmock-dev \
            qemu-system-x86 ovmf ovmf-ia32 qemu-system-arm qemu-efi-aarch64 qemu-efi-arm mtools dosfstools gdisk fdisk xorriso coreutils tmux \
            sbsigntool openssl efitools u-boot-qemu opensbi qemu-system-misc
# Only make bench needs these.
BENCH_PACKAGES := libbenchmark-dev python3
# All that make images needs.
IMAGE_PACKAGES := clang lld llvm cmake ninja-build

JOBS ?= $(shell nproc)
# The architecture make demo boots: x64, aa64, ia32, arm or riscv64, and
# its firmware: edk2 (OVMF, AAVMF; RISC-V has none and boots U-Boot) or
# uboot (U-Boot's UEFI, on x64, aa64, arm and riscv64).
ARCHES := x64 aa64 ia32 arm riscv64
UBOOT_ARCHES := x64 aa64 arm riscv64
ARCH ?= x64
FIRMWARE ?= edk2
ifeq ($(filter $(ARCH),$(ARCHES)),)
$(error ARCH is one of $(ARCHES), not '$(ARCH)')
endif
ifeq ($(filter $(FIRMWARE),edk2 uboot),)
$(error FIRMWARE is edk2 or uboot, not '$(FIRMWARE)')
endif
ifeq ($(FIRMWARE),uboot)
ifeq ($(filter $(ARCH),$(UBOOT_ARCHES)),)
$(error FIRMWARE=uboot boots one of $(UBOOT_ARCHES), not '$(ARCH)')
endif
endif
# The front end make demo shows: browser (FileBrowser.efi on the console)
# or setup (FileBrowserSetup.efi in the firmware's own setup menu).
FRONT ?= browser
ifeq ($(filter $(FRONT),browser setup),)
$(error FRONT is browser or setup, not '$(FRONT)')
endif
ifeq ($(FRONT)$(FIRMWARE),setupuboot)
$(error FRONT=setup needs an EDK2 setup menu: FIRMWARE=edk2)
endif

.PHONY: demo test bench deps host asan test-host test-asan images sign check-images clean

deps:
	@missing=$$(for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi

host: deps
	cmake --preset host
	cmake --build --preset host -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

DEMO_TARGET_browser_x64 := demo
DEMO_TARGET_browser_aa64 := demo_aa64
DEMO_TARGET_browser_ia32 := demo_ia32
DEMO_TARGET_browser_arm := demo_arm
DEMO_TARGET_browser_riscv64 := demo_riscv64
ifeq ($(FIRMWARE),uboot)
DEMO_TARGET_browser_x64 := demo_uboot
DEMO_TARGET_browser_aa64 := demo_uboot_aa64
DEMO_TARGET_browser_arm := demo_uboot_arm
DEMO_TARGET_browser_riscv64 := demo_uboot_riscv64
endif
# The setup front end needs an EDK2 setup browser: every EDK2 architecture.
DEMO_TARGET_setup_x64 := demo_setup
DEMO_TARGET_setup_aa64 := demo_setup_aa64
DEMO_TARGET_setup_ia32 := demo_setup_ia32
DEMO_TARGET_setup_arm := demo_setup_arm

# Only what the demo boots: the images and the zoo's, not the test suites.
demo: deps
	@[ -n "$(DEMO_TARGET_$(FRONT)_$(ARCH))" ] || { echo "make demo FRONT=$(FRONT) has no demo for ARCH=$(ARCH)"; exit 2; }
	cmake --preset host
	cmake --build --preset host -j $(JOBS) --target $(DEMO_TARGET_$(FRONT)_$(ARCH))

# The settings are checked before anything is built: a missing KEY or CERT,
# or a key the certificate does not certify, stops here. The signed copies
# go to SIGNED_DIR under the images' own names; each is verified against
# CERT before it takes that name.
# The other architectures' copies go to SIGNED_DIR/aa64, /ia32 and /arm,
# as make images lays them out.
SIGNED_DIR ?= build/signed
# Each architecture's folder below build/images/firmware/ (x86-64's is the
# folder itself).
IMAGE_DIR_x64 :=
IMAGE_DIR_aa64 := aa64/
IMAGE_DIR_ia32 := ia32/
IMAGE_DIR_arm := arm/
IMAGE_DIR_riscv64 := riscv64/
DRIVER_IMAGES := $(foreach a,$(ARCHES),build/images/firmware/$(IMAGE_DIR_$(a))FileBrowseDxe.efi)

sign: deps
	@bash firmware/sign-image.sh check "$(KEY)" "$(CERT)"
	$(MAKE) --no-print-directory images
	@$(foreach a,$(ARCHES),bash firmware/sign-image.sh sign "$(KEY)" "$(CERT)" "$(patsubst %/,%,$(SIGNED_DIR)/$(IMAGE_DIR_$(a)))" build/images/firmware/$(IMAGE_DIR_$(a))FileBrowseDxe.efi &&) true

# The host preset's run leaves out the host test programs that make
# test-asan runs under the sanitizers (FILE_BROWSE_UNIT_TESTS,
# tests/host/CMakeLists.txt); cmake --preset host alone builds them all.
# Its firmware runs each take a slot of the resource cpu, of which there are
# JOBS, and the tmux-driven ones, which mostly wait for the firmware's
# screens, a slot of screen instead, of which there are JOBS too but never
# fewer than two (firmware/CMakeLists.txt); ctest runs one job more than
# JOBS, so that on two cores a screen run waits beside two others, or two
# beside one, and on many cores the screen runs do not queue at the end.
test-host: deps
	cmake --preset host -DFILE_BROWSE_UNIT_TESTS=OFF
	cmake --build --preset host -j $(JOBS)
	printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}], "screen": [{"id": "0", "slots": %d}]}]}\n' \
	  $(JOBS) $$(($(JOBS) > 2 ? $(JOBS) : 2)) >$(CURDIR)/build/host/ctest-resources.json
	ctest --preset host -j $$(($(JOBS) + 1)) --resource-spec-file $(CURDIR)/build/host/ctest-resources.json

test-asan: asan
	ctest --preset asan -j $(JOBS)

# The asan tree is built at the lowest priority while the host preset's
# tests run: those leave the cores partly idle while the tmux-driven runs
# wait for the firmware's screens, and a build at nice 19 takes little more
# than that. Its output goes to build/asan-build.log, shown when it fails.
test: deps
	@mkdir -p build
	@nice -n 19 sh -c 'cmake --preset asan && cmake --build --preset asan -j $(JOBS)' >build/asan-build.log 2>&1 & build=$$!; \
	  $(MAKE) test-host; host=$$?; \
	  wait $$build || { tail -n 40 build/asan-build.log; echo "make test: the asan build failed (build/asan-build.log)"; exit 1; }; \
	  exit $$host
	$(MAKE) test-asan

# The driver images alone, in a tree of their own that builds no host code.
images:
	$(MAKE) deps PACKAGES="$(IMAGE_PACKAGES)"
	cmake --preset images
	cmake --build --preset images -j $(JOBS)
	@ls -l $(DRIVER_IMAGES)

# Every firmware image (drivers, front ends, test applications) built and
# checked by firmware/check-pe-image.sh: headers, fixups, no floating-point
# or vector instruction, the driver's size. make test runs the same checks.
check-images: deps
	cmake --preset host
	cmake --build --preset host -j $(JOBS) --target firmware_images
	ctest --preset host -L pe_image

# Benchmarks, not part of make test: the host ones built optimised in a
# tree of their own, each writing <program>.json beside itself; then the
# OVMF bench scenario (build/host/firmware/bench-run/debug.log); then the
# setup menu's listings under OVMF's setup browser, through tmux
# (build/host/firmware/setup-bench.txt); then the report docs/performance.md with its plot docs/performance.svg.
BENCH_DIR := build/bench/tests/bench

bench:
	$(MAKE) deps EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	for b in $(BENCH_DIR)/*_bench; do echo "== $$b"; $$b --benchmark_out=$$b.json --benchmark_out_format=json || exit 1; done
	cmake --preset host
	cmake --build --preset host -j $(JOBS) --target bench_ovmf
	cmake --build --preset host -j $(JOBS) --target bench_setup_menu
	python3 tests/bench/report.py --host-dir $(BENCH_DIR) --ovmf-log build/host/firmware/bench-run/debug.log \
	  --setup-menu build/host/firmware/setup-bench.txt --out docs

clean:
	rm -rf build
