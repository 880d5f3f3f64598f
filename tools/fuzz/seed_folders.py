"""The seed folders of the fuzz harnesses: <library>/fuzz/seeds/<harness>/."""
import os
import shutil


def seed_folder(library, harness):
    """Empties (or makes) the seed folder of a harness and returns its path."""
    path = f"{library}/fuzz/seeds/{harness}"
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def put(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode())
