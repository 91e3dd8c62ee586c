#!/bin/bash
# Prints the fenced block of a Markdown document that follows the line
# "<!-- doc-block: <name> -->", without its fences, so that a test runs the
# lines a document gives exactly as a reader copies them.
#
#   doc-block.sh <document> <name>
#
# Fails when the document has no such block, or more than one.
set -euo pipefail

(($# == 2)) || { echo "usage: doc-block.sh <document> <name>" >&2; exit 2; }
document=$1
name=$2
[[ -f $document ]] || { echo "doc-block.sh: $document not found" >&2; exit 1; }

count=$(grep -cxF "<!-- doc-block: $name -->" "$document" || true)
((count == 1)) || { echo "doc-block.sh: $document has $count blocks named '$name', not one" >&2; exit 1; }

# After the marker: the next fence opens the block, the one after closes it.
awk -v marker="<!-- doc-block: $name -->" '
  $0 == marker { found = 1; next }
  found == 1 && /^```/ { found = 2; next }
  found == 2 && /^```/ { closed = 1; exit }
  found == 2 { print }
  END { if (!closed) exit 1 }' "$document" ||
  { echo "doc-block.sh: the block '$name' of $document is not closed" >&2; exit 1; }
