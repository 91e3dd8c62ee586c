#!/bin/bash
# The SHA-256 Authenticode digest of a PE image, two ways, so that a test
# can hold a signer to the image format rather than to itself:
#
#   authenticode-digest.sh computed <image>   the digest worked out here from the headers
#   authenticode-digest.sh signed <image>     the digest the image's signature carries
#
# computed: every byte of the file but the optional header's CheckSum, the
# certificate-table entry of its data directory and the certificate table
# itself: the headers up to SizeOfHeaders, then each section's raw data in
# file order, then whatever follows the last section. PE32 (magic 0x10B)
# and PE32+ (0x20B) place CheckSum at the same offset, 64 bytes into the
# optional header, but their data directories at 96 and 112: a signer that
# took a PE32 image for a PE32+ one would cover the certificate entry it
# then fills in, and no firmware would accept its signature.
#
# signed: the first 32-byte OCTET STRING after the SpcIndirectDataContent
# type (1.3.6.1.4.1.311.2.1.4) in the PKCS#7 of the certificate table's
# first entry, whose 8-byte header (length, revision, type) comes first.
#
# Prints the digest as 64 lower-case hex digits.
set -euo pipefail

usage() {
  sed -n '5,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
die() {
  echo "authenticode-digest.sh: $*" >&2
  exit 1
}
(($# == 2)) || usage
mode=$1 image=$2
[[ -f $image ]] || die "$image not found"

# An unsigned little-endian number of $2 bytes at offset $1.
number() {
  local value
  value=$(od -An -tu"$2" --endian=little -j "$1" -N "$2" "$image" | tr -d ' ')
  [[ -n $value ]] || die "$image ends before offset $1"
  echo "$value"
}

pe=$(number 60 4)
[[ $(od -An -c -j "$pe" -N4 "$image" | tr -d ' ') == 'PE\0\0' ]] || die "$image: no PE signature at $pe"
sections=$(number $((pe + 6)) 2)
optional_size=$(number $((pe + 20)) 2)
optional=$((pe + 24))
case $(number "$optional" 2) in
  267) directories=$((optional + 96)) ;;  # 0x10B, PE32
  523) directories=$((optional + 112)) ;; # 0x20B, PE32+
  *) die "$image: optional header magic $(number "$optional" 2) is neither PE32 nor PE32+" ;;
esac
checksum=$((optional + 64))
certificate_entry=$((directories + 4 * 8))
headers_end=$(number $((optional + 60)) 4)
certificate_offset=$(number "$certificate_entry" 4)
certificate_size=$(number $((certificate_entry + 4)) 4)
file_size=$(stat -c %s "$image")

# Bytes [$1, $2) of the image. One reader: with head cutting tail short,
# tail's broken pipe would end the script under pipefail, now and then.
bytes() { dd if="$image" iflag=skip_bytes,count_bytes bs=65536 skip="$1" count=$(($2 - $1)) status=none; }

computed() {
  local table=$((optional + optional_size)) i raw pointer covered
  {
    bytes 0 "$checksum"
    bytes $((checksum + 4)) "$certificate_entry"
    bytes $((certificate_entry + 8)) "$headers_end"
    covered=$headers_end
    for ((i = 0; i < sections; ++i)); do
      raw=$(number $((table + 40 * i + 16)) 4)
      pointer=$(number $((table + 40 * i + 20)) 4)
      ((raw > 0)) && echo "$pointer $raw"
    done | sort -n | while read -r pointer raw; do bytes "$pointer" $((pointer + raw)); done
    for ((i = 0; i < sections; ++i)); do covered=$((covered + $(number $((table + 40 * i + 16)) 4))); done
    local end=$((file_size - certificate_size))
    ((covered >= end)) || bytes "$covered" "$end"
  } | sha256sum | cut -d' ' -f1
}

signed() {
  ((certificate_size > 8)) || die "$image carries no signature (its certificate table is empty)"
  local length
  length=$(number "$certificate_offset" 4)
  bytes $((certificate_offset + 8)) $((certificate_offset + length)) >"$work/signature.der"
  openssl asn1parse -inform DER -in "$work/signature.der" | awk '
    /OBJECT *:1\.3\.6\.1\.4\.1\.311\.2\.1\.4 *$/ { after = 1 }
    after && !found && / l= *32 prim: OCTET STRING/ { sub(/.*\[HEX DUMP\]:/, ""); print tolower($0); found = 1 }'
}

case $mode in
  computed) computed ;;
  signed)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    digest=$(signed)
    [[ $digest =~ ^[0-9a-f]{64}$ ]] || die "$image: no SHA-256 digest in its signature's SpcIndirectDataContent"
    echo "$digest"
    ;;
  *) usage ;;
esac
