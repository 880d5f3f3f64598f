#!/usr/bin/env bash
# Runs a test program (with its arguments) in a network namespace of its own
# without a default route: loopback, and an address of an interface of its
# own as a /32, which no route of the main table covers. A certificate for
# that address, made here, is the only one the program trusts in there (laid
# over the system's in a mount namespace of its own), so that a backend can
# serve https on it. The program finds the address in
# ORVANTA_TEST_OWN_ADDRESS, the certificate and its key in
# ORVANTA_TEST_TLS_CERT and ORVANTA_TEST_TLS_KEY. As root only: the backend's
# database refuses root and runs as nobody, whom a user namespace lacks.
# Usage: no_default_route.sh PROGRAM [ARG...]
set -euo pipefail
source "$(dirname "$0")/../../../testsupport/skip.sh"
if [ "${1:-}" != --inside ]; then
  [ "$(id -u)" -eq 0 ] || skip_machine "a network namespace the test backend can run in needs root"
  command -v ip >/dev/null || skip "ip is not installed (scripts/packages/cloud.txt)"
  command -v openssl >/dev/null || skip "openssl is not installed (scripts/packages/cloud.txt)"
  unshare -n -m true 2>/dev/null || skip_machine "no network and mount namespaces here"
  exec unshare -n -m "$0" --inside "$@"
fi
shift

address=10.213.7.1
ip link set lo up
# A pair of virtual interfaces, one holding the address; where the kernel has
# none, loopback holds it (an address of the machine's own all the same).
if ip link add orvanta0 type veth peer name orvanta1 2>/dev/null; then
  ip link set orvanta0 up
  ip link set orvanta1 up
  ip addr add "$address/32" dev orvanta0
else
  ip addr add "$address/32" dev lo
fi
if ip route show default | grep -q . || [ -n "$(tail -n +2 /proc/net/route)" ]; then
  echo "no_default_route.sh: the namespace has routes in its main table" >&2
  exit 1
fi

tls=$(mktemp -d)
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=$address" \
  -addext "subjectAltName=IP:$address" -keyout "$tls/key.pem" -out "$tls/cert.pem" 2>/dev/null
mount -t tmpfs tmpfs /etc/ssl/certs
cp "$tls/cert.pem" /etc/ssl/certs/ca-certificates.crt
export ORVANTA_TEST_OWN_ADDRESS=$address ORVANTA_TEST_TLS_CERT=$tls/cert.pem ORVANTA_TEST_TLS_KEY=$tls/key.pem
status=0
"$@" || status=$?
rm -rf "$tls"
exit "$status"
