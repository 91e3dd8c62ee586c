#!/bin/bash
# Secure Boot with keys of one's own: the Secure Boot firmware starts on an
# empty variable store (Setup Mode), an application enrols keys made here
# for this run, and the next boots show that the firmware then enforces
# them.
#
#   run.sh --runner <run-ovmf.sh> --signer <sign-image.sh> --readobj <llvm-readobj>
#          --enrol-app <BOOTX64.EFI> --check-app <BOOTX64.EFI> --driver <FileBrowseDxe.efi>
#          --secure-code <OVMF_CODE_4M.secboot.fd> --vars-template <OVMF_VARS_4M.fd>
#          --runs-dir <dir> [--arch x64|aa64|ia32|arm] [--qemu <program>] [--qemu-arg <argument>]...
#
# --arch, --qemu and each --qemu-arg go to the runner on every boot: the
# architecture's machine, and what the firmware build needs of it beyond
# the runner's (x86-64's Secure Boot build: -machine smm=on and the
# variable flash secure, as docs/integration.md gives it; the 32-bit
# OVMF's runner line has them already, the ARM boards need none).
#
# The keys: a platform key (PK), a key-exchange key (KEK) and a db key,
# each an RSA key with a self-signed certificate, and one owner GUID for
# their signature lists. efitools makes the lists (cert-to-efi-sig-list)
# and signs each write as the firmware wants it once Setup Mode is over
# (sign-efi-sig-list): PK and KEK by the platform key, db by the KEK.
#
# Three boots on one variable store:
#   1. own_key_enrol: the enrolment application (enrol.cpp), unsigned,
#      which Setup Mode lets start, writes db, KEK and PK;
#   2. own_key: the Secure Boot check application, signed with the db key,
#      must see Secure Boot on, the unsigned and the changed driver refused
#      and the driver signed with the db key loaded;
#   3. the same application unsigned: the boot manager must refuse to load
#      it (Access Denied) and to start its own Shell (Security Violation),
#      so nothing runs; the run ends when the boot manager says it found
#      nothing to boot.
set -euo pipefail

runner= signer= readobj= enrol_app= check_app= driver= secure_code= vars_template= runs_dir=
passed_on=()
while (($# > 0)); do
  case $1 in
    --runner) runner=$2; shift 2 ;;
    --signer) signer=$2; shift 2 ;;
    --readobj) readobj=$2; shift 2 ;;
    --enrol-app) enrol_app=$2; shift 2 ;;
    --check-app) check_app=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    --secure-code) secure_code=$2; shift 2 ;;
    --vars-template) vars_template=$2; shift 2 ;;
    --runs-dir) runs_dir=$2; shift 2 ;;
    --qemu | --arch | --qemu-arg) passed_on+=("$1" "$2"); shift 2 ;;
    *) echo "own_key: unknown argument $1" >&2; exit 2 ;;
  esac
done
for value in "$runner" "$signer" "$readobj" "$enrol_app" "$check_app" "$driver" "$secure_code" "$vars_template" "$runs_dir"; do
  [[ -n $value ]] || { sed -n '7,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
done

die() {
  echo "own_key: FAILED: $*" >&2
  exit 1
}
for file in "$secure_code" "$vars_template"; do
  [[ -f $file ]] || die "$file not found (Debian packages ovmf, ovmf-ia32, qemu-efi-aarch64, qemu-efi-arm)"
done
for tool in openssl cert-to-efi-sig-list sign-efi-sig-list sbverify; do
  command -v "$tool" >/dev/null || die "$tool not found (Debian packages openssl, efitools, sbsigntool; make deps installs them)"
done

mkdir -p "$runs_dir"
work=$(mktemp -d "$(realpath "$runs_dir")/own_key.XXXXXX")
trap 'echo "own_key: FAILED at line $LINENO: $BASH_COMMAND; work directory kept: $work" >&2' ERR
cd "$work"

# --- The keys and their signed lists -----------------------------------------

owner=$(cat /proc/sys/kernel/random/uuid)
(
  umask 077
  for name in PK KEK db; do
    openssl req -new -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=own_key test $name/" -keyout "$name.key" -out "$name.crt" 2>/dev/null
    cert-to-efi-sig-list -g "$owner" "$name.crt" "$name.esl" >/dev/null
  done
)
sign-efi-sig-list -k PK.key -c PK.crt PK PK.esl PK.auth >/dev/null
sign-efi-sig-list -k PK.key -c PK.crt KEK KEK.esl KEK.auth >/dev/null
sign-efi-sig-list -k KEK.key -c KEK.crt db db.esl db.auth >/dev/null
echo "own_key: keys and lists made, owner GUID $owner"

machine=(--ovmf-code "$secure_code" --ovmf-vars "$vars_template" --vars-file "$work/vars.fd")
lists=()
for name in PK KEK db; do
  lists+=(--qemu-arg -fw_cfg --qemu-arg "name=opt/own-key/$name.auth,file=$work/$name.auth"
          --qemu-arg -fw_cfg --qemu-arg "name=opt/own-key/$name.esl,file=$work/$name.esl")
done

# --- 1. Enrolment in Setup Mode ----------------------------------------------

bash "$runner" --name own_key_enrol --app "$enrol_app" --driver "$driver" --work-dir "$work/enrol" \
  "${machine[@]}" "${lists[@]}" --timeout 60 "${passed_on[@]}" ||
  die "the enrolment boot failed; keys, lists and logs are kept in $work"

# --- 2. The db key's images run, the others do not -----------------------------

bash "$signer" sign db.key db.crt "$work/signed" "$check_app" "$driver"
signed_app=$work/signed/$(basename "$check_app")
signed_driver=$work/signed/$(basename "$driver")
bash "$(dirname "$0")/../secure_boot/refused-images.sh" "$readobj" "$driver" "$signed_driver" "$work"

bash "$runner" --name own_key --app "$signed_app" --driver "$signed_driver" --work-dir "$work/check" \
  --esp-file "$work/FileBrowseDxe-unsigned.efi" --esp-file "$work/FileBrowseDxe-tampered.efi" \
  "${machine[@]}" --timeout 60 "${passed_on[@]}" ||
  die "the boot with Secure Boot on failed; keys, images and logs are kept in $work"

# --- 3. Nothing unsigned starts ------------------------------------------------

# The run must fail: nothing may start. What matters is why, in the
# console's boot manager lines.
if bash "$runner" --name own_key --app "$check_app" --driver "$driver" --work-dir "$work/unsigned" \
    "${machine[@]}" --timeout 60 --until-console "Press any key to enter the Boot Manager Menu" "${passed_on[@]}" \
    >"$work/unsigned.log" 2>&1; then
  cat "$work/unsigned.log"
  die "the unsigned application ran under Secure Boot"
fi
serial=$(sed -e 's/\x1b\[[0-9;=?]*[A-Za-z]//g' -e 's/\r//g' "$work/unsigned/serial.log")
echo "---- the boot manager, with the unsigned application on the boot disk ----"
grep '^BdsDxe' <<<"$serial" || true
grep -q '^BdsDxe: failed to load Boot[0-9A-F]* "[^"]*" from PciRoot([^ ]*: Access Denied$' <<<"$serial" ||
  die "the boot manager did not refuse the unsigned application on the boot disk with Access Denied"
grep -q '^BdsDxe: failed to start Boot[0-9A-F]* "EFI Internal Shell".*: Security Violation$' <<<"$serial" ||
  die "the boot manager did not refuse its Shell with Security Violation"
grep -q '^== scenario ' "$work/unsigned/debug.log" && die "the unsigned application started"

echo "own_key: passed: keys enrolled in Setup Mode, the db key's images loaded, unsigned ones refused"
trap - ERR
cd /
rm -rf "$work"
