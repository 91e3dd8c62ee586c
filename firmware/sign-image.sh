#!/bin/bash
# Signs UEFI images for Secure Boot with sbsign (Debian package sbsigntool).
# make sign runs it twice: first to check the settings, before anything is
# built, then to sign.
#
#   sign-image.sh check <key> <certificate>
#   sign-image.sh sign <key> <certificate> <output directory> <image>...
#
# check: both given, readable, a PEM private key and an X.509 certificate,
# PEM or DER, and the key the one the certificate certifies (their public
# keys are the same). A key with a passphrase asks for it here, and again
# in sbsign. A DER private key is refused with the line that converts it:
# its PEM form would be a second copy of the secret, which this script
# does not make.
#
# A DER certificate (the form firmware setup screens enrol) is converted to
# PEM for sbsign and sbverify, which read only PEM, into a temporary file
# that goes when the script ends.
#
# sign: each image becomes <output directory>/<its file name>, signed. The
# signature goes to a temporary file beside the output, is checked with
# sbverify against the certificate, and only then renamed over the output;
# on any failure the temporary file is removed, so no partly written or
# unverified image is ever left under the output's name.
set -uo pipefail

usage() {
  sed -n '6,7p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

fail() {
  echo "make sign: $*" >&2
  exit 1
}

need_tool() {
  command -v "$1" >/dev/null || fail "$1 not found: install the Debian package $2 (make deps does)"
}

# Both given and readable.
require_settings() {
  local key=$1 cert=$2
  if [[ -z $key || -z $cert ]]; then
    echo "make sign: needs the signing key and its certificate: make sign KEY=<private key, PEM> CERT=<certificate, PEM or DER>" >&2
    exit 2
  fi
  [[ -f $key && -r $key ]] || fail "KEY=$key: no such readable file"
  [[ -f $cert && -r $cert ]] || fail "CERT=$cert: no such readable file"
}

# PEM or DER on standard output; fails for anything that is not a
# certificate.
certificate_form() {
  local form
  for form in PEM DER; do
    if openssl x509 -inform "$form" -in "$1" -noout 2>/dev/null; then
      echo "$form"
      return 0
    fi
  done
  return 1
}

check_settings() {
  local key=$1 cert=$2
  require_settings "$key" "$cert"
  need_tool openssl openssl
  local form cert_public key_public
  form=$(certificate_form "$cert") || fail "CERT=$cert is not a PEM X.509 certificate, nor a DER one"
  cert_public=$(openssl x509 -inform "$form" -in "$cert" -noout -pubkey 2>/dev/null) || fail "CERT=$cert: openssl cannot read its public key"
  if ! key_public=$(openssl pkey -inform PEM -in "$key" -pubout 2>/dev/null); then
    if openssl pkey -inform DER -in "$key" -noout 2>/dev/null; then
      fail "KEY=$key is a DER private key; sbsign reads PEM: openssl pkey -inform DER -in $key -out <new file>.pem converts it"
    fi
    fail "KEY=$key is not a PEM private key (or its passphrase was wrong)"
  fi
  [[ $cert_public == "$key_public" ]] || fail "KEY=$key does not belong to CERT=$cert: the certificate certifies another public key"
  [[ $form == PEM ]] || echo "make sign: CERT=$cert is a DER certificate: sbsign and sbverify get its PEM form"
}

# The certificate as sbsign and sbverify read it: the file itself when it
# is PEM, else a PEM copy in a temporary directory of this script's, which
# goes when the script ends.
pem_certificate() {
  local cert=$1 form
  form=$(certificate_form "$cert") || fail "CERT=$cert is not a PEM X.509 certificate, nor a DER one"
  if [[ $form == PEM ]]; then
    echo "$cert"
    return 0
  fi
  openssl x509 -inform DER -in "$cert" -out "$converted_dir/certificate.pem" 2>/dev/null || fail "CERT=$cert: openssl cannot convert it to PEM"
  echo "$converted_dir/certificate.pem"
}

sign_one() {
  local key=$1 cert=$2 out_dir=$3 image=$4
  [[ -f $image ]] || fail "$image does not exist (make images builds it)"
  local output
  output=$out_dir/$(basename "$image")
  local temporary
  temporary=$(mktemp "$out_dir/.$(basename "$image").XXXXXX") || fail "cannot write to $out_dir"
  # It runs in a subshell of its own: whatever ends it before the rename
  # leaves no temporary file.
  trap "rm -f $(printf %q "$temporary")" EXIT
  local log
  if ! log=$(sbsign --key "$key" --cert "$cert" --output "$temporary" "$image" 2>&1); then
    fail "sbsign refused $image: $(tr '\n' ' ' <<<"$log")"
  fi
  if ! log=$(sbverify --cert "$cert" "$temporary" 2>&1); then
    fail "the signed copy of $image does not verify against CERT=$cert_given: $(tr '\n' ' ' <<<"$log")"
  fi
  chmod 644 "$temporary" && mv -f "$temporary" "$output" || fail "cannot rename the signed image to $output"
  echo "signed: $output ($(stat -c %s "$output") bytes; verified against $cert_given)"
}

(($# >= 1)) || usage
mode=$1
shift
case $mode in
  check)
    (($# == 2)) || usage
    check_settings "$1" "$2"
    echo "make sign: KEY=$1 matches CERT=$2"
    ;;
  sign)
    (($# >= 4)) || usage
    key=$1 cert=$2 out_dir=$3
    cert_given=$cert
    shift 3
    require_settings "$key" "$cert"
    need_tool openssl openssl
    need_tool sbsign sbsigntool
    need_tool sbverify sbsigntool
    converted_dir=$(mktemp -d) || fail "cannot make a temporary directory"
    trap 'rm -rf "$converted_dir"' EXIT
    cert=$(pem_certificate "$cert") || exit 1
    mkdir -p "$out_dir" || fail "cannot make $out_dir"
    for image in "$@"; do
      (sign_one "$key" "$cert" "$out_dir" "$image") || exit 1
    done
    ;;
  *) usage ;;
esac
