#!/bin/bash
# Boots one test application in OVMF (or another EDK2 firmware, or U-Boot)
# under QEMU and judges the run by its log.
#
#   run-ovmf.sh --name <scenario> --app <BOOT*.EFI> --driver <FileBrowseDxe.efi>
#               [--disks <disks.sh>] [--extra-driver <driver.efi>] [--timeout <seconds>]
#               (--runs-dir <dir> | --work-dir <dir>) [--arch x64|aa64|ia32|arm|riscv64]
#               [--ovmf-code <file>] [--ovmf-vars <file>] [--qemu <program>]
#               [--esp-file <file>]... [--fw-cfg <name>=<text>]... [--interactive]
#               [--vars-file <file>] [--monitor] [--passed-says <text>]
#               [--firmware edk2|uboot] [--uboot <u-boot.bin>] [--opensbi <fw_jump.bin>]
#               [--qemu-arg <argument>]... [--until-console <text>]
#
# --arch chooses the machine: x64 (the default) is OVMF on
# qemu-system-x86_64's q35 board, the log on the debug console port 0x402;
# aa64 is AAVMF on qemu-system-aarch64's virt board (Cortex-A57), the log
# by semihosting; ia32 is the 32-bit OVMF on qemu-system-i386's q35 board,
# as x64 but for the SMM its only Debian build needs; arm is the 32-bit
# AAVMF on qemu-system-arm's virt board (Cortex-A15), as aa64. --ovmf-code,
# --ovmf-vars and --qemu default to that architecture's Debian files.
#
# --firmware uboot boots U-Boot's UEFI instead (Debian's u-boot-qemu; --uboot
# names another image): on x64 (q35), aa64, arm (virt, Cortex-A15) and
# riscv64 (virt, S-mode U-Boot behind OpenSBI's fw_jump, --opensbi). It
# has no variable store and boots nothing by itself that we could name, so
# uboot-console.sh types the commands that start the application at its
# serial console (console.log says what it typed). The log leaves the
# guest as on EDK2 firmware (the debug port on x64, semihosting on the
# others). QEMU's virt board for RISC-V has no fw_cfg: there the host's
# parameters go into the boot volume's \HOSTPARM folder, one file a name
# (opt/<name> is HOSTPARM\<name>), the disks script's -fw_cfg arguments
# included.
#
# The boot volume is a FAT image holding the application as
# \EFI\BOOT\BOOTX64.EFI (BOOTAA64.EFI) and the driver as \FileBrowseDxe.efi,
# on a virtio-blk disk that is the first boot option.
#
# --disks names a bash script that gets the run's work directory as $1 (and
# as its current directory), with MTOOLS_SKIP_CHECK=1, FILE_BROWSE_ARCH
# (x64, aa64, ia32, arm or riscv64), FILE_BROWSE_BOARD (QEMU's board: q35
# or virt) and FILE_BROWSE_FIRMWARE (edk2 or uboot) set, so that it can
# choose devices the machine and its firmware drive; what
# it writes on stderr is shown with the run's log. It makes whatever
# disk images it needs there and prints the extra QEMU arguments for them on
# stdout, separated by white space or new lines (file names without spaces).
#
# --extra-driver puts a second driver image on the boot volume, under its
# own file name, and names it to the application (fw_cfg opt/extra-driver),
# which connects every controller and then loads and starts it before
# \FileBrowseDxe.efi.
#
# --runs-dir makes a fresh work directory inside <dir> for each run, so runs
# can go in parallel, and removes it when the run passes. --work-dir uses
# exactly <dir>, emptied first, and keeps it.
#
# The run fails on: a FAIL line, a CPU exception report of the firmware
# ("X64 Exception", "IA32 Exception", "Synchronous Exception", "...
# Exception at 0x...") in either log, a missing
# banner or closing line ("N passed, N failed"), a closing line with failures
# or without passes, counts that disagree with the check lines, a QEMU error
# or the time-out, or a failed post-run.sh that the disks script left in
# the work directory. A failed run's work directory is always kept.
#
# --esp-file puts another file into the boot volume's root, under its own
# name. --fw-cfg passes a text to the guest as opt/<name> (spaces allowed).
# --interactive puts the firmware console on this terminal (QEMU's serial
# port on stdio, through key-relay.sh, which sends a lone Esc at once)
# instead of serial.log, with no time-out; the run is judged the same way
# afterwards, but a person who leaves with Ctrl-A X before the application
# has finished is told so rather than failed. The debug log of an
# interactive run is printed only when the run failed: the person saw the
# run on the console, and the log's path is printed.
#
# --passed-says is what a passed run says instead of "passed (N passed, N
# failed)": make demo's interactive run says that the person quit the
# browser.
#
# --vars-file keeps the variable store in <file> instead of a fresh copy of
# the template in the work directory: copied from the template when it does
# not exist yet, then used as it is, so several runs (a reset ends a run
# under -no-reboot) see one machine's variables.
#
# --qemu-arg adds one argument to the QEMU line as it stands (a -global, a
# -fw_cfg file, a -machine property: QEMU merges repeated -machine options).
#
# --until-console ends QEMU as soon as the firmware console (serial.log)
# shows <text>, instead of at the time-out: a run that must start nothing
# waits only until the boot manager has said so. The run is judged as any
# other (EDK2 firmware, not interactive).
#
# --monitor lets the application ask the host for QEMU monitor commands (to
# plug or pull a device at a moment of its choosing): each debug-console
# line "MONITOR <command>" goes to the monitor as <command>
# (monitor-relay.sh); the requests and the answers are in monitor.log.
set -euo pipefail
runner_dir=$(dirname "$(realpath "$0")")

runner_dir=$(dirname "$(realpath "$0")")
name=
app=
driver=
disks=
extra_driver=
timeout_seconds=60
runs_dir=
work_dir=
arch=x64
ovmf_code=
ovmf_vars=
qemu=
esp_files=()
fw_cfg=()
interactive=no
monitor=no
vars_file=
firmware_kind=edk2
uboot=
opensbi=
passed_says=
until_console=
qemu_args=()

usage() {
  sed -n '5,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while (($# > 0)); do
  case $1 in
    --name) name=$2; shift 2 ;;
    --app) app=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    --disks) disks=$2; shift 2 ;;
    --extra-driver) extra_driver=$2; shift 2 ;;
    --timeout) timeout_seconds=$2; shift 2 ;;
    --runs-dir) runs_dir=$2; shift 2 ;;
    --work-dir) work_dir=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    --ovmf-code) ovmf_code=$2; shift 2 ;;
    --ovmf-vars) ovmf_vars=$2; shift 2 ;;
    --qemu) qemu=$2; shift 2 ;;
    --esp-file) esp_files+=("$(realpath "$2")"); shift 2 ;;
    --fw-cfg) fw_cfg+=(-fw_cfg "name=opt/${2%%=*},string=${2#*=}"); shift 2 ;;
    --interactive) interactive=yes; shift ;;
    --monitor) monitor=yes; shift ;;
    --vars-file) vars_file=$(realpath -m "$2"); shift 2 ;;
    --firmware) firmware_kind=$2; shift 2 ;;
    --uboot) uboot=$2; shift 2 ;;
    --opensbi) opensbi=$2; shift 2 ;;
    --passed-says) passed_says=$2; shift 2 ;;
    --until-console) until_console=$2; shift 2 ;;
    --qemu-arg) qemu_args+=("$2"); shift 2 ;;
    *) echo "run-ovmf.sh: unknown argument $1" >&2; usage ;;
  esac
done
[[ -n $name && -n $app && -n $driver ]] || usage
[[ -n $runs_dir || -n $work_dir ]] || usage

# What differs between the machines. The exception text is what the
# firmware prints when the processor faults (an extended regular
# expression), after which it hangs or resets.
has_fw_cfg=yes
# Where the boot volume goes: virtio-blk, the first boot option, where the
# firmware drives it; boot_interface is U-Boot's name for its bus.
boot_disk=(-device "virtio-blk-pci,drive=boot,bootindex=0")
boot_interface=virtio
# Whether ResetSystem(EfiResetShutdown) ends QEMU.
power_off=yes
case $firmware_kind/$arch in
  edk2/x64)
    firmware=ovmf
    ovmf_code=${ovmf_code:-/usr/share/OVMF/OVMF_CODE_4M.fd}
    ovmf_vars=${ovmf_vars:-/usr/share/OVMF/OVMF_VARS_4M.fd}
    qemu=${qemu:-qemu-system-x86_64}
    packages="qemu-system-x86, ovmf"
    boot_file=BOOTX64.EFI
    machine=(-machine "q35,accel=tcg")
    log_channel=(-debugcon file:debug.log -global "isa-debugcon.iobase=0x402")
    exception='X64 Exception'
    board=q35
    ;;
  edk2/ia32)
    firmware=ovmf32
    ovmf_code=${ovmf_code:-/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd}
    ovmf_vars=${ovmf_vars:-/usr/share/OVMF/OVMF32_VARS_4M.fd}
    qemu=${qemu:-qemu-system-i386}
    packages="qemu-system-x86, ovmf-ia32"
    boot_file=BOOTIA32.EFI
    # Debian builds the 32-bit OVMF only with its variable store in SMM,
    # which needs SMM on the board and the flash locked to it.
    machine=(-machine "q35,smm=on,accel=tcg" -global "driver=cfi.pflash01,property=secure,value=on")
    log_channel=(-debugcon file:debug.log -global "isa-debugcon.iobase=0x402")
    exception='IA32 Exception'
    board=q35
    ;;
  edk2/aa64)
    firmware=aavmf
    ovmf_code=${ovmf_code:-/usr/share/AAVMF/AAVMF_CODE.fd}
    ovmf_vars=${ovmf_vars:-/usr/share/AAVMF/AAVMF_VARS.fd}
    qemu=${qemu:-qemu-system-aarch64}
    packages="qemu-system-arm, qemu-efi-aarch64"
    boot_file=BOOTAA64.EFI
    # Without a menu wait of 0 the boot manager counts down five seconds.
    machine=(-machine "virt,accel=tcg" -cpu cortex-a57 -boot "menu=on,splash-time=0")
    log_channel=(-chardev "file,id=semihosting,path=debug.log" -semihosting-config "enable=on,target=native,chardev=semihosting")
    exception='Synchronous Exception'
    board=virt
    ;;
  edk2/arm)
    firmware=aavmf32
    ovmf_code=${ovmf_code:-/usr/share/AAVMF/AAVMF32_CODE.fd}
    ovmf_vars=${ovmf_vars:-/usr/share/AAVMF/AAVMF32_VARS.fd}
    qemu=${qemu:-qemu-system-arm}
    packages="qemu-system-arm, qemu-efi-arm"
    boot_file=BOOTARM.EFI
    machine=(-machine "virt,accel=tcg" -cpu cortex-a15 -boot "menu=on,splash-time=0")
    log_channel=(-chardev "file,id=semihosting,path=debug.log" -semihosting-config "enable=on,target=native,chardev=semihosting")
    # The 32-bit ARM handlers name the exception: an undefined instruction
    # gives "Undefined OpCode Exception PC at 0x5C75A004  CPSR ...", the
    # early ones "DataAbort Exception at 0x...".
    exception='Exception (PC )?at 0x'
    board=virt
    ;;
  uboot/x64)
    firmware=uboot-x64
    uboot=${uboot:-/usr/lib/u-boot/qemu-x86_64/u-boot.rom}
    qemu=${qemu:-qemu-system-x86_64}
    packages="qemu-system-x86, u-boot-qemu"
    boot_file=BOOTX64.EFI
    machine=(-machine "q35,accel=tcg" -bios "$uboot")
    log_channel=(-debugcon file:debug.log -global "isa-debugcon.iobase=0x402")
    # U-Boot's x86 handler names the vector; a triple fault ends QEMU
    # (-no-reboot) with no text at all, which the missing closing line fails.
    exception='Exception [0-9]+|Illegal instruction|Page fault'
    board=q35
    # U-Boot's x86-64 build drives no virtio or NVMe device: the boot
    # volume is a SATA disk on the last port of the q35 board's AHCI
    # controller, which the scenarios' own SATA devices leave free.
    boot_disk=(-device "ide-hd,drive=boot,bus=ide.5")
    boot_interface=scsi
    # Its ResetSystem neither powers off nor returns (a run shows nothing
    # after the closing line): the runner ends QEMU after that line.
    power_off=no
    ;;
  uboot/aa64)
    firmware=uboot-aa64
    uboot=${uboot:-/usr/lib/u-boot/qemu_arm64/u-boot.bin}
    qemu=${qemu:-qemu-system-aarch64}
    packages="qemu-system-arm, u-boot-qemu"
    boot_file=BOOTAA64.EFI
    machine=(-machine "virt,accel=tcg" -cpu cortex-a57 -bios "$uboot")
    log_channel=(-chardev "file,id=semihosting,path=debug.log" -semihosting-config "enable=on,target=native,chardev=semihosting")
    exception='"(Synchronous Abort|SError|IRQ|FIQ)" handler'
    board=virt
    ;;
  uboot/arm)
    firmware=uboot-arm
    uboot=${uboot:-/usr/lib/u-boot/qemu_arm/u-boot.bin}
    qemu=${qemu:-qemu-system-arm}
    packages="qemu-system-arm, u-boot-qemu"
    boot_file=BOOTARM.EFI
    machine=(-machine "virt,accel=tcg" -cpu cortex-a15 -bios "$uboot")
    log_channel=(-chardev "file,id=semihosting,path=debug.log" -semihosting-config "enable=on,target=native,chardev=semihosting")
    exception='(data abort|prefetch abort|undefined instruction|software interrupt)'
    board=virt
    ;;
  uboot/riscv64)
    firmware=uboot-riscv64
    uboot=${uboot:-/usr/lib/u-boot/qemu-riscv64_smode/u-boot.bin}
    opensbi=${opensbi:-/usr/lib/riscv64-linux-gnu/opensbi/generic/fw_jump.bin}
    qemu=${qemu:-qemu-system-riscv64}
    packages="qemu-system-misc, u-boot-qemu, opensbi"
    boot_file=BOOTRISCV64.EFI
    # OpenSBI in M-mode jumps to U-Boot, loaded as the kernel, in S-mode.
    machine=(-machine "virt,accel=tcg" -bios "$opensbi" -kernel "$uboot")
    log_channel=(-chardev "file,id=semihosting,path=debug.log" -semihosting-config "enable=on,target=native,chardev=semihosting")
    exception='Unhandled exception|Unhandled Trap'
    board=virt
    has_fw_cfg=no
    ;;
  *) echo "run-ovmf.sh: no firmware $firmware_kind for architecture $arch" >&2; usage ;;
esac

die() {
  echo "$firmware $name: FAILED: $*" >&2
  exit 1
}
trap 'echo "${firmware:-ovmf} $name: FAILED: line $LINENO: $BASH_COMMAND; work directory: ${work_dir:-none}" >&2' ERR

# mkfs.fat and sgdisk live in /usr/sbin, which a user's PATH may lack.
export PATH=$PATH:/usr/sbin:/sbin

for tool in "$qemu" mkfs.fat mmd mcopy timeout; do
  command -v "$tool" >/dev/null || die "$tool not found (Debian packages $packages, dosfstools, mtools)"
done
if [[ $firmware_kind == edk2 ]]; then
  firmware_files=("$ovmf_code" "$ovmf_vars")
else
  firmware_files=("$uboot" ${opensbi:+"$opensbi"})
fi
for file in "${firmware_files[@]}"; do
  [[ -f $file ]] || die "$file not found (Debian packages $packages)"
done
for file in "$app" "$driver" ${disks:+"$disks"} ${extra_driver:+"$extra_driver"}; do
  [[ -f $file ]] || die "$file not found"
done

app=$(realpath "$app")
driver=$(realpath "$driver")
[[ -z $disks ]] || disks=$(realpath "$disks")
[[ -z $extra_driver ]] || extra_driver=$(realpath "$extra_driver")
if [[ $firmware_kind == edk2 ]]; then
  ovmf_code=$(realpath "$ovmf_code")
  ovmf_vars=$(realpath "$ovmf_vars")
fi

if [[ -n $work_dir ]]; then
  rm -rf "$work_dir"
  mkdir -p "$work_dir"
  keep=yes
else
  mkdir -p "$runs_dir"
  work_dir=$(mktemp -d "$runs_dir/$name.XXXXXX")
  keep=no
fi
work_dir=$(cd "$work_dir" && pwd)
cd "$work_dir"

export MTOOLS_SKIP_CHECK=1
export FILE_BROWSE_ARCH=$arch
export FILE_BROWSE_FIRMWARE=$firmware_kind
export FILE_BROWSE_BOARD=$board

# A whole-disk FAT volume: the firmware finds \EFI\BOOT\BOOT<arch>.EFI on
# it without a partition table.
mkfs.fat -C -n BOOTESP esp.img 32768 >/dev/null
mmd -i esp.img ::/EFI ::/EFI/BOOT
mcopy -i esp.img "$app" "::/EFI/BOOT/$boot_file"
mcopy -i esp.img "$driver" ::/FileBrowseDxe.efi
extra=()
if [[ -n $extra_driver ]]; then
  mcopy -i esp.img "$extra_driver" "::/$(basename "$extra_driver")"
  extra+=(-fw_cfg "name=opt/extra-driver,string=\\$(basename "$extra_driver")")
fi
for file in "${esp_files[@]}"; do
  mcopy -i esp.img "$file" "::/$(basename "$file")"
done

# Variables persist in the VARS flash: each run starts from the template,
# unless it carries on with a store of its own. U-Boot keeps none here.
firmware_line=()
if [[ $firmware_kind == edk2 ]]; then
  if [[ -z $vars_file ]]; then
    vars_file=$work_dir/vars.fd
    cp "$ovmf_vars" "$vars_file"
  elif [[ ! -f $vars_file ]]; then
    cp "$ovmf_vars" "$vars_file"
  fi
  firmware_line=(-drive "if=pflash,format=raw,unit=0,readonly=on,file=$ovmf_code"
                 -drive "if=pflash,format=raw,unit=1,file=$vars_file")
fi

if [[ -n $disks ]]; then
  if ! bash "$disks" "$work_dir" >disks.args 2>disks.log; then
    cat disks.log >&2
    die "$disks failed; work directory kept: $work_dir"
  fi
  read -r -d '' -a disk_args <disks.args || true
  extra+=("${disk_args[@]}")
fi

relay_pid=
if [[ $monitor == yes ]]; then
  mkfifo monitor.in monitor.out
  touch debug.log monitor.log
  extra+=(-qmp pipe:monitor)
  # A process group of its own, so that its tail and cat end with it.
  setsid bash "$runner_dir/monitor-relay.sh" "$work_dir" &
  relay_pid=$!
  trap '[[ -z $relay_pid ]] || kill -- "-$relay_pid" 2>/dev/null || true' EXIT
fi

# The host's parameters: fw_cfg files, or on a board without the device
# files in the boot volume's \HOSTPARM (lib/arch/riscv64/host_file.cpp
# reads them). Every -fw_cfg argument, the disks script's too, is moved
# there: name=opt/<name>,string=<text> or ,file=<file>.
parameters=(-fw_cfg "name=opt/scenario,string=$name" "${fw_cfg[@]}" "${extra[@]}")
if [[ $has_fw_cfg == no ]]; then
  mmd -i esp.img ::/HOSTPARM
  kept=()
  for ((i = 0; i < ${#parameters[@]}; ++i)); do
    if [[ ${parameters[i]} != -fw_cfg ]]; then kept+=("${parameters[i]}"); continue; fi
    spec=${parameters[++i]}
    [[ $spec == name=opt/* ]] || die "fw_cfg item '$spec' is no opt/ file: it has no place on the boot volume"
    item=${spec#name=opt/}
    item=${item%%,*}
    case ${spec#*,} in
      string=*) printf '%s' "${spec#*,string=}" >"param.$item" ;;
      file=*) cp "${spec#*,file=}" "param.$item" ;;
      *) die "fw_cfg item '$spec' is neither string= nor file=" ;;
    esac
    mcopy -i esp.img "param.$item" "::/HOSTPARM/$item"
    rm -f "param.$item"
  done
  parameters=("${kept[@]}")
fi

qemu_line=(
  "$qemu" "${machine[@]}" -m 512 -smp 1 -nodefaults -display none -no-reboot
  "${firmware_line[@]}"
  "${log_channel[@]}"
  -drive "if=none,id=boot,format=raw,file=esp.img"
  "${boot_disk[@]}"
  "${parameters[@]}"
  "${qemu_args[@]}"
)
printf '%q ' "${qemu_line[@]}" >qemu.line
if [[ $interactive == yes ]]; then
  printf -- '-serial mon:stdio' >>qemu.line
elif [[ $firmware_kind == uboot ]]; then
  printf -- '-chardev pipe,id=console,path=serial -serial chardev:console' >>qemu.line
else
  printf -- '-serial file:serial.log' >>qemu.line
fi
echo >>qemu.line

# end_qemu_when <marker> <looks> <command...>: waits for QEMU ($qemu_pid),
# looking every 0.2 s; once the command succeeds QEMU has <looks> more
# looks to exit by itself, then it is ended, the marker file written and
# its end taken for a success. Otherwise qemu_status is QEMU's own.
end_qemu_when() {
  local marker=$1 grace=$2 looks=
  shift 2
  while kill -0 "$qemu_pid" 2>/dev/null; do
    if [[ -z $looks ]] && "$@" 2>/dev/null; then looks=0; fi
    if [[ -n $looks ]] && ((looks++ >= grace)); then
      touch "$marker"
      kill "$qemu_pid" 2>/dev/null || true
      break
    fi
    sleep 0.2
  done
  wait "$qemu_pid" || qemu_status=$?
  [[ ! -e $marker ]] || qemu_status=0
}

start=$(date +%s%N)
qemu_status=0
left=no
if [[ $interactive == yes ]]; then
  # The serial port, multiplexed with QEMU's monitor, on this terminal: the
  # firmware's terminal driver carries the text screen, the keys come
  # through the relay.
  [[ -t 0 ]] || die "--interactive needs a terminal on stdin"
  mkfifo keys.fifo
  terminal=$(stty -g)
  restore_terminal() { stty "$terminal" 2>/dev/null || true; }
  trap restore_terminal EXIT
  stty raw -echo
  # The terminal opened anew: QEMU makes its own descriptor of it
  # non-blocking, which would make the relay's reads fail.
  bash "$runner_dir/key-relay.sh" "$work_dir/left-with-ctrl-a-x" </dev/tty >keys.fifo &
  relay=$!
  if [[ $firmware_kind == uboot ]]; then
    # U-Boot's console driver types at the same port before the person
    # does, and reads what QEMU writes to the terminal from serial.log.
    touch serial.log
    bash "$runner_dir/uboot-console.sh" "$work_dir" "$boot_file" keys.fifo "$boot_interface" &
    console=$!
    "${qemu_line[@]}" -serial mon:stdio <keys.fifo 2>qemu.out | tee serial.log || qemu_status=${PIPESTATUS[0]}
    kill "$console" 2>/dev/null || true
    wait "$console" 2>/dev/null || true
  else
    "${qemu_line[@]}" -serial mon:stdio <keys.fifo 2>qemu.out || qemu_status=$?
  fi
  kill "$relay" 2>/dev/null || true
  wait "$relay" 2>/dev/null || true
  restore_terminal
  rm -f keys.fifo
  [[ ! -e left-with-ctrl-a-x ]] || left=yes
  touch serial.log
elif [[ $firmware_kind == uboot ]]; then
  # The console through a pair of pipes: QEMU's output copied into
  # serial.log, where uboot-console.sh reads it, and its input from the
  # console driver's keys.
  mkfifo serial.in serial.out
  touch serial.log
  cat serial.out >serial.log &
  copier=$!
  bash "$runner_dir/uboot-console.sh" "$work_dir" "$boot_file" serial.in "$boot_interface" &
  console=$!
  timeout --kill-after=5 "$timeout_seconds" "${qemu_line[@]}" -chardev pipe,id=console,path=serial -serial chardev:console \
    </dev/null >qemu.out 2>&1 &
  qemu_pid=$!
  # Where the firmware cannot power the machine off, the run is over
  # once the application has printed its closing line; QEMU gets a second
  # (five looks) to show what follows it, a fault say, then it is ended:
  # the firmware spins meanwhile.
  if [[ $power_off == no ]]; then
    end_qemu_when ended-after-closing-line 5 grep -Eq '^[0-9]+ passed, [0-9]+ failed$' debug.log
  else
    wait "$qemu_pid" || qemu_status=$?
  fi
  kill "$console" 2>/dev/null || true
  wait "$console" 2>/dev/null || true
  wait "$copier" 2>/dev/null || true
  rm -f serial.in serial.out
elif [[ -n $until_console ]]; then
  touch serial.log
  timeout --kill-after=5 "$timeout_seconds" "${qemu_line[@]}" -serial file:serial.log </dev/null >qemu.out 2>&1 &
  qemu_pid=$!
  end_qemu_when ended-at-console-text 0 grep -qF -- "$until_console" serial.log
else
  timeout --kill-after=5 "$timeout_seconds" "${qemu_line[@]}" -serial file:serial.log </dev/null >qemu.out 2>&1 || qemu_status=$?
fi
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ -n $relay_pid ]]; then
  kill -- "-$relay_pid" 2>/dev/null || true
  wait "$relay_pid" 2>/dev/null || true
  relay_pid=
fi
elapsed=$(printf '%d.%01d' $((elapsed_ms / 1000)) $((elapsed_ms % 1000 / 100)))

touch debug.log serial.log
[[ ! -e ended-after-closing-line ]] || echo "$firmware $name: QEMU ended 1 s after the closing line: this firmware's ResetSystem does not power off"
[[ ! -e ended-at-console-text ]] || echo "$firmware $name: QEMU ended when the console showed '$until_console'"
# What the disks script said on stderr: the devices it left out on this
# machine, say.
[[ ! -s disks.log ]] || sed 's/^/disks.sh: /' disks.log
print_debug_log() {
  echo "---- debug log of $name ($work_dir/debug.log) ----"
  cat debug.log
  echo "---- end of debug log ----"
}
[[ $interactive == yes ]] || print_debug_log

failures=()
if ((qemu_status == 124 || qemu_status == 137)); then
  failures+=("timed out after $timeout_seconds s")
elif ((qemu_status != 0)); then
  failures+=("QEMU exited with status $qemu_status: $(head -c 2000 qemu.out)")
fi
# A disks script may leave post-run.sh in the work directory: a check of its
# images after QEMU has exited (a hash, say). Its failure fails the run.
if [[ -f post-run.sh ]]; then
  if bash post-run.sh >post-run.log 2>&1; then
    cat post-run.log
  else
    failures+=("post-run.sh: $(head -c 2000 post-run.log | tr '\n' ' ')")
  fi
fi
if grep -Eq "$exception" debug.log serial.log; then
  failures+=("CPU exception: $(grep -Eh -m1 -A3 "$exception" debug.log serial.log | tr '\n' ' ')")
fi
if [[ $firmware_kind == uboot ]] && grep -q '^application-not-started' serial.log; then
  failures+=("U-Boot did not load or start \\EFI\\BOOT\\$boot_file (console.log, serial.log)")
fi
if ! grep -qx "== scenario $name .*" debug.log; then
  failures+=("no banner line '== scenario $name': the application did not start, or it is not this scenario's")
fi

fail_lines=$(grep -c '^FAIL' debug.log || true)
pass_lines=$(grep -c '^PASS' debug.log || true)
((fail_lines == 0)) || failures+=("$fail_lines check(s) failed")

closing=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' debug.log || true)
closing_count=$(grep -c . <<<"$closing" || true)
if [[ $left == yes ]] && ((closing_count == 0)); then
  : # the person left before the application could finish: nothing to count
elif ((closing_count == 0)); then
  failures+=("no closing line 'N passed, N failed'")
elif ((closing_count > 1)); then
  failures+=("$closing_count closing lines: the application ran more than once")
else
  read -r passed _ failed _ <<<"$closing"
  ((failed == 0)) || failures+=("closing line reports $failed failed")
  ((passed > 0)) || failures+=("closing line reports no passed check")
  if ((passed != pass_lines || failed != fail_lines)); then
    failures+=("closing line '$closing' disagrees with $pass_lines PASS and $fail_lines FAIL lines")
  fi
fi

if ((${#failures[@]} > 0)); then
  [[ $interactive == no ]] || print_debug_log
  echo "$firmware $name: FAILED after $elapsed s; work directory kept: $work_dir"
  for failure in "${failures[@]}"; do echo "  - $failure"; done
  echo "  serial log: $work_dir/serial.log; QEMU line: $work_dir/qemu.line"
  exit 1
fi

if [[ $left == yes ]]; then
  echo "$firmware $name: you left QEMU with Ctrl-A X after $elapsed s; nothing failed up to then (logs: $work_dir)"
  exit 0
fi
if [[ -n $passed_says ]]; then
  echo "$firmware $name: $passed_says after $elapsed s"
else
  echo "$firmware $name: passed ($closing) in $elapsed s"
fi
if [[ $keep == no ]]; then
  cd /
  rm -rf "$work_dir"
else
  echo "logs kept in $work_dir"
fi
