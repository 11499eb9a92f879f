"""scripts/check-layers with the tree's own rules: on small trees of one include each, and on the tree."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
CHECK = TOP / "scripts" / "check-layers"
RULES = TOP / "scripts" / "layers.rules"

# Headers the includes below can name.
HEADERS = [
    "SipEngine/api/SipEngine.h",
    "SipEngine/api/SipEngineTypes.h",
    "SipEngine/core/call_core.h",
    "SipEngine/sipstack/udp_transport.h",
    "SipEngine/scrambling/rc4_cipher.h",
    "deps/exosip/include/eXosip2/eXosip.h",
    "deps/pjnath/include/pjnath.h",
    "platform/foundation/clock.h",
    "platform/foundation/run_loop.h",
    "platform/net/http_client.h",
    "platform/uikit/view.h",
    "app/account_values.h",
]

# (source file, its include line, whether it crosses a layer)
CASES = [
    # the crossings the tree once had
    ("SipEngine/core/proxy_config.h", '#include "SipEngine/api/SipEngineTypes.h"', True),
    ("SipEngine/core/network_utils.cpp", "#include <eXosip2/eXosip.h>", True),
    ("SipEngine/media/rtp_scrambler.cpp", '#include "SipEngine/sipstack/udp_transport.h"', True),
    ("SipEngine/media/rtp_scrambler.cpp", '#include "SipEngine/scrambling/rc4_cipher.h"', False),
    ("SipEngine/sal/sal_register.cpp", "#include <eXosip2/eXosip.h>", False),
    # a header of a stand-in layer found through its include folder, and a path that climbs
    ("SipEngine/ice/ice_transport.cpp", '#include "pjnath.h"', False),
    ("SipEngine/core/sip_call_ice.cpp", '#include "pjnath.h"', True),
    ("SipEngine/core/sip_call.cpp", '#include "../api/SipEngine.h"', True),
    # one file's exception is not its folder's
    ("SipEngine/sal/sal_probe.cpp", '#include "SipEngine/core/call_core.h"', False),
    ("SipEngine/sal/sal_call.cpp", '#include "SipEngine/core/call_core.h"', True),
    # the clock is everyone's, the rest of foundation is not
    ("deps/exosip/src/stack.cpp", '#include "platform/foundation/clock.h"', False),
    ("deps/exosip/src/stack.cpp", '#include "platform/foundation/run_loop.h"', True),
    # the app and libraries below it: the platform and the facade only
    ("app/bridge/SipEngineManager.cpp", '#include "SipEngine/api/SipEngine.h"', False),
    ("app/bridge/SipEngineManager.cpp", '#include "SipEngine/core/call_core.h"', True),
    ("app/account/moreVC.cpp", '#include "app/account_values.h"', False),
    ("app/account/moreVC.cpp", '#include "platform/net/http_client.h"', False),
    # platform folders: foundation and what their line names, a new folder foundation only
    ("platform/uikit/web_view.cpp", '#include "platform/net/http_client.h"', False),
    ("platform/payments/payment_sheet.cpp", '#include "platform/uikit/view.h"', False),
    ("platform/presenter/page.cpp", '#include "platform/net/http_client.h"', True),
    ("platform/sensors/proximity.cpp", '#include "platform/foundation/run_loop.h"', False),
    ("platform/sensors/proximity.cpp", '#include "platform/uikit/view.h"', True),
    ("platform/foundation/run_loop.cpp", '#include "SipEngine/api/SipEngine.h"', True),
    # tests include anything; libraries outside the tree and commented lines are not ours
    ("tests/SipEngine/core/sip_call_test.cpp", '#include "SipEngine/api/SipEngine.h"', False),
    ("SipEngine/core/codecs.cpp", "#include <nettle/arcfour.h>", False),
    ("SipEngine/core/codecs.cpp", '// #include "SipEngine/api/SipEngine.h"', False),
]


def run_check(root):
    return subprocess.run([sys.executable, "-B", str(CHECK), "--root", str(root), "--rules", str(RULES)],
                          capture_output=True, text=True, timeout=30)


def tree_with(source, line):
    folder = tempfile.TemporaryDirectory()
    root = Path(folder.name)
    for header in HEADERS:
        (root / header).parent.mkdir(parents=True, exist_ok=True)
        (root / header).write_text("#pragma once\n")
    (root / source).parent.mkdir(parents=True, exist_ok=True)
    (root / source).write_text(f"// one include\n{line}\n")
    return folder


class CheckLayers(unittest.TestCase):
    def test_each_include_against_the_rules(self):
        for source, line, crosses in CASES:
            with self.subTest(source=source, line=line), tree_with(source, line) as root:
                result = run_check(root)
                self.assertEqual(result.returncode, 1 if crosses else 0, result.stderr)
                if crosses:
                    self.assertIn(f"{source}:2: includes ", result.stderr)

    def test_the_message_names_the_file_and_the_rule_broken(self):
        with tree_with("SipEngine/core/proxy_config.h", '#include "SipEngine/api/SipEngineTypes.h"') as root:
            result = run_check(root)
        self.assertIn("SipEngine/core/proxy_config.h:2: includes SipEngine/api/SipEngineTypes.h, "
                      "which SipEngine/core may not use", result.stderr)

    def test_a_folder_without_a_line_fails(self):
        with tree_with("SipEngine/video/capture.cpp", '#include "platform/foundation/clock.h"') as root:
            result = run_check(root)
        self.assertEqual(result.returncode, 1)
        self.assertIn("SipEngine/video/capture.cpp: no line of the rules names its folder", result.stderr)

    def test_build_folders_are_not_read(self):
        with tree_with("build-asan/CMakeFiles/CompilerIdCXX.cpp", '#include "SipEngine/api/SipEngine.h"') as root:
            self.assertEqual(run_check(root).returncode, 0)

    def test_the_tree_keeps_its_layers(self):
        result = run_check(TOP)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
