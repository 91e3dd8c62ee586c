#!/bin/bash
# Secure Boot with keys of one's own, enrolled the way docs/integration.md
# walks OVMF's setup screens: over the serial console in tmux, Device
# Manager -> Secure Boot Configuration -> Custom Mode -> DB Options with an
# owner GUID -> PK Options. Then the Secure Boot check application, signed
# with the db key, boots on the same variable store and must see Secure
# Boot on, the unsigned and the changed driver refused and the signed one
# loaded. Between the two, the variable store must hold db's entry: the
# owner GUID typed into the screens, then the certificate.
#
#   setup-menu.sh --runner <run-ovmf.sh> --signer <sign-image.sh> --readobj <llvm-readobj>
#                 --check-app <BOOTX64.EFI> --driver <FileBrowseDxe.efi>
#                 --secure-code <OVMF_CODE_4M.secboot.fd> --vars-template <OVMF_VARS_4M.fd>
#                 --runs-dir <dir> [--qemu <program>]
#
# The screens are read and the items chosen as ../../setup-browser.sh
# does. A failed run prints the last screen and keeps its work directory.
set -euo pipefail

runner= signer= readobj= check_app= driver= secure_code= vars_template= runs_dir= qemu=qemu-system-x86_64
while (($# > 0)); do
  case $1 in
    --runner) runner=$2; shift 2 ;;
    --signer) signer=$2; shift 2 ;;
    --readobj) readobj=$2; shift 2 ;;
    --check-app) check_app=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    --secure-code) secure_code=$2; shift 2 ;;
    --vars-template) vars_template=$2; shift 2 ;;
    --runs-dir) runs_dir=$2; shift 2 ;;
    --qemu) qemu=$2; shift 2 ;;
    *) echo "own_key_setup_menu: unknown argument $1" >&2; exit 2 ;;
  esac
done
for value in "$runner" "$signer" "$readobj" "$check_app" "$driver" "$secure_code" "$vars_template" "$runs_dir"; do
  [[ -n $value ]] || { sed -n '11,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
done
for tool in tmux openssl "$qemu"; do
  command -v "$tool" >/dev/null || { echo "own_key_setup_menu: FAILED: $tool not found (make deps installs it)" >&2; exit 1; }
done

here=$(dirname "$(realpath "$0")")
source "$here/../../tmux-session.sh"
source "$here/../../setup-browser.sh"
open_tmux_session "$runs_dir" own_key_setup_menu
cd "$work"

# --- The keys and the folder the setup screens read -------------------------

owner=$(cat /proc/sys/kernel/random/uuid)
mkdir esp
(
  umask 077
  for name in PK db; do
    openssl req -new -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=own_key_setup_menu test $name/" -keyout "$name.key" -out "$name.crt" 2>/dev/null
    openssl x509 -in "$name.crt" -outform DER -out "esp/$name.cer"
  done
)
cp "$vars_template" vars.fd

# The Secure Boot line of docs/integration.md, on this run's store.
tmux_ new-session -d -s setup -x 100 -y 31 \
  "timeout 300 $qemu -machine q35,smm=on,accel=tcg -m 512 -nodefaults -display none -serial mon:stdio \
   -global driver=cfi.pflash01,property=secure,value=on \
   -drive if=pflash,format=raw,unit=0,readonly=on,file=$secure_code -drive if=pflash,format=raw,unit=1,file=$work/vars.fd \
   -drive if=none,id=esp,format=raw,readonly=on,file=fat:$work/esp -device virtio-blk-pci,drive=esp"

# Esc while the firmware starts opens the setup's front page. An Esc that
# comes too late lets the boot manager start the Shell (Setup Mode checks
# no signature); leaving the Shell brings the front page too.
for _ in $(seq 1 300); do
  key Escape
  sleep 0.2
  now=$(screen)
  grep -qF "Device Manager" <<<"$now" && break
  if grep -qE '^Shell>$' <<<"$now"; then
    key -l "exit"
    key Enter
    sleep 2
  fi
done
wait_for "Device Manager"
choose "Device Manager"
wait_for "Secure Boot Configuration"
choose "Secure Boot Configuration"
wait_for "Secure Boot Mode"
choose "Secure Boot Mode"
wait_for "Custom Mode"
choose "Custom Mode"
wait_for "Custom Secure Boot Options"
choose "Custom Secure Boot Options"
wait_for "DB Options"
choose "DB Options"
wait_for "Enroll Signature"
choose "Enroll Signature"
wait_for "Enroll Signature Using File"
choose "Enroll Signature Using File"
wait_for "QEMU VVFAT"
choose "QEMU VVFAT"
wait_for "db.cer"
choose "db.cer"
wait_for "Signature GUID"
choose "Signature GUID"
wait_for "Please type in your data"
key -l "$owner"
sleep 1
key Enter
choose "Commit Changes and Exit"
wait_for "PK Options"
choose "PK Options"
wait_for "Enroll PK"
choose "Enroll PK"
wait_for "Enroll PK Using File"
choose "Enroll PK Using File"
wait_for "QEMU VVFAT"
choose "QEMU VVFAT"
wait_for "PK.cer"
choose "PK.cer"
wait_for "Commit Changes and Exit"
choose "Commit Changes and Exit"
wait_for "PK Options"
# A lone Esc takes the browser two seconds.
key Escape
wait_for "Current Secure Boot State  Enabled"
echo "---- Secure Boot Configuration after the enrolment ----"
settled | grep -v '^ *$'
tmux_ kill-server 2>/dev/null || true

# The store now holds db's entry as the screens were given it: the owner
# GUID (in its byte order: the first three fields little-endian), then the
# certificate's DER bytes.
hex_of() { od -An -tx1 -v "$1" | tr -d ' \n'; }
IFS=- read -r g1 g2 g3 g4 g5 <<<"$owner"
swap() { local h=$1 out=; while [[ -n $h ]]; do out=${h:0:2}$out; h=${h:2}; done; echo "$out"; }
entry=$(swap "$g1")$(swap "$g2")$(swap "$g3")$g4$g5$(hex_of esp/db.cer)
[[ $(hex_of vars.fd) == *"$entry"* ]] || fail "the variable store holds no db entry with owner $owner and the db certificate"
echo "own_key_setup_menu: the store holds db's entry: owner $owner, then the certificate"

# --- The store enforces the db key --------------------------------------------

bash "$signer" sign db.key db.crt "$work/signed" "$check_app" "$driver"
signed_driver=$work/signed/$(basename "$driver")
bash "$(dirname "$0")/../secure_boot/refused-images.sh" "$readobj" "$driver" "$signed_driver" "$work"
bash "$runner" --name own_key --app "$work/signed/$(basename "$check_app")" --driver "$signed_driver" --work-dir "$work/check" \
  --esp-file "$work/FileBrowseDxe-unsigned.efi" --esp-file "$work/FileBrowseDxe-tampered.efi" \
  --ovmf-code "$secure_code" --ovmf-vars "$vars_template" --vars-file "$work/vars.fd" --qemu "$qemu" \
  --qemu-arg -machine --qemu-arg smm=on --qemu-arg -global --qemu-arg driver=cfi.pflash01,property=secure,value=on --timeout 60 ||
  fail "the boot on the store enrolled through the setup screens failed"

echo "own_key_setup_menu: passed: db (owner $owner) and PK enrolled through the setup screens, then enforced"
cd /
passed=yes
