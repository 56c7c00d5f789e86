#!/usr/bin/env bash
# Signs Windows programs with Authenticode (SHA-256) when the build is given a certificate:
#   QV_SIGNING_PKCS12          the PKCS#12 file of the code-signing certificate and its key
#   QV_SIGNING_PASSWORD_FILE   a file that holds its password (read by osslsigncode itself, so
#                              the password is on no command line and in no output)
#   QV_TIMESTAMP_URL           an RFC 3161 time-stamp service (optional; without one a
#                              signature ends with the certificate)
# Without a certificate each file is left unsigned (an earlier signature is taken off, so that
# the file says what this build is); the caller says so once. Either way the PE checksum is set.
# Usage: sign-windows.sh IDENTITY_FILE PROGRAM...   (IDENTITY_FILE: the name shown in the
# signature on its first line, the service's address on its second; the build writes it)
set -euo pipefail
here=$(dirname "$0")
identity=$1
shift
name=$(sed -n 1p "$identity")
url=$(sed -n 2p "$identity")

for program in "$@"; do
  # A signature from an earlier build would otherwise stay or be nested.
  rm -f "$program.signature" "$program.unsigned"
  if osslsigncode extract-signature -in "$program" -out "$program.signature" >/dev/null 2>&1; then
    osslsigncode remove-signature -in "$program" -out "$program.unsigned" >/dev/null
    mv "$program.unsigned" "$program"
  fi
  rm -f "$program.signature"
  if [ -n "${QV_SIGNING_PKCS12:-}" ]; then
    if [ ! -r "${QV_SIGNING_PASSWORD_FILE:-}" ]; then
      echo "sign-windows: QV_SIGNING_PASSWORD_FILE must name a readable file holding the password" >&2
      exit 1
    fi
    timestamp=()
    [ -z "${QV_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$QV_TIMESTAMP_URL")
    rm -f "$program.signed"
    # osslsigncode's own messages say nothing of the password; they go to a file all the same
    # and are shown only when signing fails.
    if ! osslsigncode sign -pkcs12 "$QV_SIGNING_PKCS12" -readpass "$QV_SIGNING_PASSWORD_FILE" \
         -h sha256 -n "$name" -i "$url" "${timestamp[@]}" -in "$program" -out "$program.signed" \
         >"$program.signing.log" 2>&1; then
      cat "$program.signing.log" >&2
      rm -f "$program.signed" "$program.signing.log"
      exit 1
    fi
    rm -f "$program.signing.log"
    # osslsigncode writes the PE checksum of the signed file.
    mv "$program.signed" "$program"
    echo "signed: $(basename "$program") (SHA-256${QV_TIMESTAMP_URL:+, time-stamped})"
  else
    python3 "$here/pe_checksum.py" "$program"
  fi
done
