#!/bin/bash
# make sign on bad input, and the signing step it runs:
#   sign-image-test.sh --source-dir <tree with the Makefile> --image <FileBrowseDxe.efi>... --runs-dir <dir>
#
# Every refused call of make sign must stop with its message before
# anything is built, and leave nothing in the output directory. The
# signing step must leave nothing under the output's name when sbsign
# refuses the key or when the signed copy does not verify (a stand-in
# sbverify that fails), and with a good pair must write one image that
# verifies against its certificate and no other. Keys and certificates are
# made here, for this run only.
#
# Each --image is signed with a good pair (the first one also serves the
# refusals): give one of each architecture, PE32+ and PE32 alike. Its
# signature must carry the Authenticode digest that authenticode-digest.sh
# works out from the image's own headers, which sbverify cannot show: it
# hashes the image the way sbsign does, so both would agree on a PE32 image
# hashed as if it were PE32+, which firmware refuses.
set -uo pipefail

source_dir=
images=()
runs_dir=
while (($# > 0)); do
  case $1 in
    --source-dir) source_dir=$2; shift 2 ;;
    --image) images+=("$(realpath "$2")"); shift 2 ;;
    --runs-dir) runs_dir=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n $source_dir && ${#images[@]} -gt 0 && -n $runs_dir ]] || { sed -n '3p' "$0" >&2; exit 2; }
image=${images[0]}
for tool in openssl sbsign sbverify make; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (make deps installs it)"; exit 1; }
done
signer=$source_dir/firmware/sign-image.sh
digest=$source_dir/firmware/authenticode-digest.sh

mkdir -p "$runs_dir"
work=$(mktemp -d "$runs_dir/sign.XXXXXX")
cd "$work" || exit 1
failures=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

new_pair() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 1 -subj "/CN=$1 test signer" 2>/dev/null ||
    { echo "FAIL: openssl cannot make a test key"; exit 1; }
}
new_pair ours
new_pair theirs
# The DER forms: of the certificates, as setup screens enrol them, and of a
# key.
openssl x509 -in ours.pem -outform DER -out ours.der && openssl x509 -in theirs.pem -outform DER -out theirs.der &&
  openssl pkey -in ours.key -outform DER -out ours-key.der || { echo "FAIL: openssl cannot write DER"; exit 1; }

# An empty or absent directory holds nothing; anything in it (a hidden
# temporary included) is a leftover.
leftovers() { [[ -d $1 ]] && ls -A "$1"; }

# --- make sign refuses, before building anything ------------------------------

# name | KEY | CERT | what the message must say
refusals=(
  "no KEY and no CERT||                 |needs the signing key and its certificate"
  "KEY alone         |ours.key|         |needs the signing key and its certificate"
  "CERT alone        ||ours.pem         |needs the signing key and its certificate"
  "KEY file missing  |absent.key|ours.pem|KEY=absent.key: no such readable file"
  "CERT file missing |ours.key|absent.pem|CERT=absent.pem: no such readable file"
  "key not certified by CERT|ours.key|theirs.pem|KEY=ours.key does not belong to CERT=theirs.pem"
  "a certificate as KEY|ours.pem|ours.pem|KEY=ours.pem is not a PEM private key"
  "a key as CERT     |ours.key|ours.key |CERT=ours.key is not a PEM X.509 certificate, nor a DER one"
  "a DER key         |ours-key.der|ours.pem|KEY=ours-key.der is a DER private key; sbsign reads PEM: openssl pkey -inform DER"
  "a DER certificate of another key|ours.key|theirs.der|KEY=ours.key does not belong to CERT=theirs.der"
)
trim() { sed 's/^ *//; s/ *$//' <<<"$1"; }
for row in "${refusals[@]}"; do
  IFS='|' read -r name key cert message <<<"$row"
  name=$(trim "$name") key=$(trim "$key") cert=$(trim "$cert") message=$(trim "$message")
  out=$work/out-refused
  rm -rf "$out"
  # The keys are named relative to this directory, as a user names them
  # relative to where make runs; make -C would change that, so the Makefile
  # is named instead. MAKEFLAGS from a surrounding make must not leak in.
  output=$(env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make --no-print-directory -f "$source_dir/Makefile" -C "$source_dir" \
             sign KEY="${key:+$work/$key}" CERT="${cert:+$work/$cert}" SIGNED_DIR="$out" 2>&1)
  status=$?
  output=${output//$work\//}
  if ((status == 0)); then
    fail "[$name] make sign succeeded: $output"
  elif ! grep -qF -- "$message" <<<"$output"; then
    fail "[$name] message lacks '$message': $output"
  elif grep -q 'cmake' <<<"$output"; then
    fail "[$name] refused only after building: $output"
  elif [[ -n $(leftovers "$out") ]]; then
    fail "[$name] left in $out: $(leftovers "$out")"
  else
    pass "[$name] refused before building, nothing written: $(grep -F -- "$message" <<<"$output")"
  fi
done

# --- The signing step --------------------------------------------------------

# Runs the signing step (the arguments after the first two) and expects it
# to fail and leave nothing in the directory given second.
expect_signing_refused() {
  local name=$1 out=$2
  shift 2
  local output status
  output=$("$@" 2>&1)
  status=$?
  if ((status == 0)); then
    fail "[$name] succeeded: $output"
  elif [[ -n $(leftovers "$out") ]]; then
    fail "[$name] left in $out: $(leftovers "$out")"
  else
    pass "[$name] refused, nothing written: $(head -c 160 <<<"$output")"
  fi
}

# sbsign refuses a key that the certificate does not certify.
expect_signing_refused "signing with a key CERT does not certify" "$work/out-mismatch" \
  bash "$signer" sign ours.key theirs.pem "$work/out-mismatch" "$image"

# A signed copy that does not verify never takes the output's name: an
# sbverify that always fails stands in for the real one.
mkdir -p stand-in
printf '#!/bin/sh\necho "stand-in sbverify: verification failed" >&2\nexit 1\n' >stand-in/sbverify
chmod +x stand-in/sbverify
expect_signing_refused "a signed copy that does not verify" "$work/out-unverified" \
  env PATH="$work/stand-in:$PATH" bash "$signer" sign ours.key ours.pem "$work/out-unverified" "$image"

# The optional header's magic and the machine, for the log.
pe_format() {
  local pe
  pe=$(od -An -tu4 --endian=little -j 60 -N4 "$1" | tr -d ' ')
  echo "magic 0x$(od -An -tx2 --endian=little -j $((pe + 24)) -N2 "$1" | tr -d ' '), machine 0x$(od -An -tx2 --endian=little -j $((pe + 4)) -N2 "$1" | tr -d ' ')"
}

# A good pair: one signed image, verified by its certificate and by no
# other, carrying the digest of its own bytes, and the input left
# unsigned; for each image given.
for image_given in "${images[@]}"; do
  out=$work/out-signed-$(basename "$(dirname "$image_given")")
  name="a good pair, ${image_given#"$source_dir"/}"
  output=$(bash "$signer" sign ours.key ours.pem "$out" "$image_given" 2>&1)
  status=$?
  signed=$out/$(basename "$image_given")
  if ((status != 0)); then
    fail "[$name] refused: $output"
    continue
  fi
  carried=$(bash "$digest" signed "$signed" 2>&1)
  computed=$(bash "$digest" computed "$signed" 2>&1)
  if [[ $(leftovers "$out") != "$(basename "$image_given")" ]]; then
    fail "[$name] the output directory holds: $(leftovers "$out" | tr '\n' ' ')"
  elif ! sbverify --cert ours.pem "$signed" >/dev/null 2>&1; then
    fail "[$name] $signed does not verify against its certificate"
  elif sbverify --cert theirs.pem "$signed" >/dev/null 2>&1; then
    fail "[$name] $signed verifies against another certificate too"
  elif sbverify --list "$image_given" 2>&1 | grep -q 'signature 1'; then
    fail "[$name] the input image was signed in place"
  elif [[ ! $computed =~ ^[0-9a-f]{64}$ || $carried != "$computed" ]]; then
    fail "[$name] the signature carries digest '$carried', the image's Authenticode digest is '$computed'"
  else
    pass "[$name] $output; Authenticode digest $computed ($(pe_format "$signed"))"
  fi
done

# The digest check itself, on each signed image: a byte of CheckSum (which
# firmware ignores, and a signer may set after signing) leaves the digest
# as it was; a byte of the first section's data changes it.
for signed in "$work"/out-signed-*/*.efi; do
  pe=$(od -An -tu4 --endian=little -j 60 -N4 "$signed" | tr -d ' ')
  headers_end=$(od -An -tu4 --endian=little -j $((pe + 24 + 60)) -N4 "$signed" | tr -d ' ')
  before=$(bash "$digest" computed "$signed")
  # what | offset | does the digest stay the same
  for row in "CheckSum|$((pe + 24 + 64))|yes" "the first section's data|$((headers_end + 16))|no"; do
    IFS='|' read -r what offset same <<<"$row"
    changed=$work/changed.efi
    cp "$signed" "$changed"
    # The byte with all its bits flipped: a fixed value may be the one the
    # byte already holds (a signed image's CheckSum differs from run to run).
    byte=$(od -An -tu1 -j "$offset" -N1 "$signed" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 0xff)))" | dd of="$changed" bs=1 seek="$offset" conv=notrunc status=none
    after=$(bash "$digest" computed "$changed")
    name="digest check, ${signed#"$work"/}: a byte of $what changed"
    if cmp -s "$signed" "$changed"; then
      fail "[$name] the byte at $offset did not change"
    elif [[ $same == yes && $after != "$before" ]] || [[ $same == no && $after == "$before" ]]; then
      fail "[$name] digest $before before, $after after"
    else
      pass "[$name] digest $( [[ $same == yes ]] && echo "unchanged" || echo "changed to $after")"
    fi
  done
done

# A DER certificate passes the check, which says it is DER, and signs: the
# image verifies against the certificate's PEM form, and the converted copy
# is gone afterwards.
output=$(bash "$signer" check ours.key ours.der 2>&1)
if (($? != 0)); then
  fail "[a DER certificate] the check refused it: $output"
elif ! grep -qF "CERT=ours.der is a DER certificate" <<<"$output"; then
  fail "[a DER certificate] the check does not say it is DER: $output"
else
  pass "[a DER certificate] the check takes it: $(tr '\n' ' ' <<<"$output")"
fi
out=$work/out-der
# A TMPDIR of its own: in /tmp, other programs come and go meanwhile.
temporaries=$work/tmp
mkdir -p "$temporaries"
output=$(TMPDIR=$temporaries bash "$signer" sign ours.key ours.der "$out" "$image" 2>&1)
status=$?
if ((status != 0)); then
  fail "[signing with a DER certificate] refused: $output"
elif ! sbverify --cert ours.pem "$out/$(basename "$image")" >/dev/null 2>&1; then
  fail "[signing with a DER certificate] the image does not verify against the certificate"
elif [[ $(leftovers "$out") != "$(basename "$image")" ]]; then
  fail "[signing with a DER certificate] the output directory holds: $(leftovers "$out" | tr '\n' ' ')"
elif [[ -n $(leftovers "$temporaries") ]]; then
  fail "[signing with a DER certificate] left in its TMPDIR: $(leftovers "$temporaries" | tr '\n' ' ')"
elif ! grep -qF "verified against ours.der" <<<"$output"; then
  fail "[signing with a DER certificate] the report names another certificate: $output"
else
  pass "[signing with a DER certificate] $output"
fi

if ((failures > 0)); then
  echo "$failures failed; keys and outputs kept in $work"
  exit 1
fi
cd /
rm -rf "$work"
echo "all passed"
