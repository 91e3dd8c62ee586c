#!/bin/bash
# Secure Boot in Debian's test firmware, whose db holds its package's test
# certificate (ovmf on x86-64, qemu-efi-aarch64 on AArch64: the same
# snakeoil key). The package's key signs copies of the application and
# the driver here, for this run only, through the signing step of make
# sign; the boot volume also gets the unsigned driver and a signed one
# with one byte of its code changed.
#
#   run.sh --runner <run-ovmf.sh> --signer <sign-image.sh> --readobj <llvm-readobj>
#          --app <BOOTX64.EFI> --driver <FileBrowseDxe.efi> --runs-dir <dir>
#          --secure-code <OVMF_CODE_4M.snakeoil.fd> --secure-vars <OVMF_VARS_4M.snakeoil.fd>
#          --test-key <PkKek-1-snakeoil.key> --test-cert <PkKek-1-snakeoil.pem> --readme <README.Debian>
#          [--arch x64|aa64] [--qemu <program>]
#
# --arch and --qemu go to the runner, which boots that architecture's
# machine with the files given here.
#
# The test key is encrypted; its passphrase is read from the package's
# README.Debian. The decrypted copy lives in the run's work directory,
# which goes when the run passes.
set -euo pipefail

runner= signer= readobj= app= driver= runs_dir= secure_code= secure_vars= test_key= test_cert= readme=
passed_on=()
while (($# > 0)); do
  case $1 in
    --runner) runner=$2; shift 2 ;;
    --signer) signer=$2; shift 2 ;;
    --readobj) readobj=$2; shift 2 ;;
    --app) app=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    --runs-dir) runs_dir=$2; shift 2 ;;
    --secure-code) secure_code=$2; shift 2 ;;
    --secure-vars) secure_vars=$2; shift 2 ;;
    --test-key) test_key=$2; shift 2 ;;
    --test-cert) test_cert=$2; shift 2 ;;
    --readme) readme=$2; shift 2 ;;
    --qemu | --arch) passed_on+=("$1" "$2"); shift 2 ;;
    *) echo "secure_boot: unknown argument $1" >&2; exit 2 ;;
  esac
done
for value in "$runner" "$signer" "$readobj" "$app" "$driver" "$runs_dir" "$secure_code" "$secure_vars" "$test_key" "$test_cert" "$readme"; do
  [[ -n $value ]] || { sed -n '9,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
done

die() {
  echo "secure_boot: FAILED: $*" >&2
  exit 1
}
for file in "$secure_code" "$secure_vars" "$test_key" "$test_cert" "$readme"; do
  [[ -f $file ]] || die "$file not found (Debian package ovmf or qemu-efi-aarch64)"
done

# "The password for the key is 'snakeoil'.", over a line break.
passphrase=$(tr -s ' \n' ' ' <"$readme" | sed -n "s/.*password for the key is '\([^']*\)'.*/\1/p")
[[ -n $passphrase ]] || die "no passphrase for the test key in $readme"

mkdir -p "$runs_dir"
work=$(mktemp -d "$runs_dir/secure_boot.XXXXXX")
trap 'echo "secure_boot: FAILED at line $LINENO: $BASH_COMMAND; work directory kept: $work" >&2' ERR
(umask 077 && openssl pkey -in "$test_key" -passin "pass:$passphrase" -out "$work/test-key.pem") ||
  die "cannot decrypt $test_key with the passphrase of $readme"

bash "$signer" sign "$work/test-key.pem" "$test_cert" "$work/signed" "$app" "$driver"
signed_app=$work/signed/$(basename "$app")
signed_driver=$work/signed/$(basename "$driver")

bash "$(dirname "$0")/refused-images.sh" "$readobj" "$driver" "$signed_driver" "$work"
tampered=$work/FileBrowseDxe-tampered.efi
# The host's verdicts on the three, for the log.
for image in "$signed_driver" "$work/FileBrowseDxe-unsigned.efi" "$tampered"; do
  echo "sbverify $(basename "$image"): $(sbverify --cert "$test_cert" "$image" 2>&1 | tail -1)"
done

if ! bash "$runner" --name secure_boot --app "$signed_app" --driver "$signed_driver" --work-dir "$work/boot" \
    --esp-file "$work/FileBrowseDxe-unsigned.efi" --esp-file "$tampered" \
    --ovmf-code "$secure_code" --ovmf-vars "$secure_vars" --timeout 60 "${passed_on[@]}"; then
  echo "secure_boot: the boot failed; keys, images and logs are kept in $work"
  exit 1
fi
trap - ERR
cd /
rm -rf "$work"
