#!/usr/bin/env python3
"""Replays an NMEA log through gpsd with gpsd's own fake-receiver machinery
(the module behind gpsfake): starts gpsd on PORT with a fake serial receiver,
waits until the file READY exists (the client watches), writes each sentence
once, then keeps gpsd running until the file DONE exists.

    gps_replay.py PORT LOG READY DONE
"""
import os
import sys
import time

import gps.fake as fake

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'testsupport'))
from time_scale import scaled  # noqa: E402

port, log, ready, done = sys.argv[1:5]
session = fake.TestSession(port=port, options="-n")
session.spawn()
try:
    name = session.gps_add(log)
    receiver = session.fakegpslist[name]
    # Only ends a broken test; a slow machine stretches it by the test time
    # scale, as every wait of the tests.
    deadline = time.monotonic() + scaled(60)
    while not os.path.exists(ready) and time.monotonic() < deadline:
        time.sleep(0.05)
    for sentence in receiver.testload.sentences:
        receiver.write(sentence)
        time.sleep(0.1)
    print("replayed", len(receiver.testload.sentences), "sentences", flush=True)
    while not os.path.exists(done) and time.monotonic() < deadline:
        time.sleep(0.05)
finally:
    session.cleanup()
