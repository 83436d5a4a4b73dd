#!/usr/bin/python3
"""The headless run's checker on its own: line groups, the test-by-test report and the regeneration."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_selftest as c  # noqa: E402

RUN = [
    "Starting CLAY Unit tests",
    "starting test 1: AutoLoad Vehicle Library Test",
    "finished test: PASSED",
    "finished test: PASSED",
    "Finishing CLAY Unit tests",
    "Starting PRK Unit tests",
    "starting test 2: Create parking Row",
    "sub test 2.1: Get Standard finished test: PASSED",
    "sub test 2.2: Calculated bay/bays finished test: FAILED",
    "sub test 2.3: Draw 2 roadmarking count finished test: PASSED",
    "sub test 2.4: Draw 15 Row (plotting) roadmarking count finished test: FAILED",
    "finished test: FAILED",
    "Finishing PRK Unit tests",
    "Self tests result: -1",
]


class LineGroups(unittest.TestCase):
    def test_groups_match_any_of_their_texts_and_nothing_else(self):
        cases = [
            ("finished test: {PASSED|FAILED}", "finished test: PASSED", True),
            ("finished test: {PASSED|FAILED}", "finished test: FAILED", True),
            ("finished test: {PASSED|FAILED}", "finished test: PASSED ", False),
            ("finished test: {PASSED|FAILED}", "finished test: {PASSED|FAILED}", False),
            ("Self tests result: {1|-1}", "Self tests result: -11", False),
            ("GUID {8e98d3c9}", "GUID {8e98d3c9}", True),  # braces without "|" are plain text
            ("a.b (c) [d]*", "a.b (c) [d]*", True),
            ("a.b (c) [d]*", "aXb (c) [d]", False),
        ]
        for expected, actual, matches in cases:
            self.assertEqual(c.line_matches(expected, actual), matches, (expected, actual))


class Report(unittest.TestCase):
    def test_a_changed_line_names_its_test_only(self):
        actual = list(RUN)
        actual[2] = "finished test: FAILED"
        report = "\n".join(c.compare(RUN, actual))
        self.assertIn("== test: AutoLoad Vehicle Library Test: lines differ", report)
        self.assertNotIn("Create parking Row", report)

    def test_missing_and_extra_tests_are_named(self):
        actual = RUN[:1] + RUN[5:] + ["starting test 9: Extra", "finished test: PASSED"]
        report = "\n".join(c.compare(RUN, actual))
        self.assertIn("== test: AutoLoad Vehicle Library Test: expected, missing from the run", report)
        self.assertIn("== test: Extra: in the run, not expected", report)
        self.assertNotIn("Create parking Row", report)

    def test_a_run_as_expected_reports_nothing(self):
        self.assertEqual(c.compare(RUN, RUN), [])


class Regeneration(unittest.TestCase):
    def test_parking_figures_and_what_follows_from_them_are_open(self):
        lines = c.regenerate(RUN, None)
        self.assertEqual(lines[7], "sub test 2.1: Get Standard finished test: PASSED")
        self.assertEqual(lines[8], "sub test 2.2: Calculated bay/bays finished test: {PASSED|FAILED}")
        self.assertEqual(lines[9], "sub test 2.3: Draw 2 roadmarking count finished test: {PASSED|FAILED}")
        self.assertEqual(lines[10], "sub test 2.4: Draw 15 Row (plotting) roadmarking count finished test: {PASSED|FAILED}")
        self.assertEqual(lines[11], "finished test: {PASSED|FAILED}")
        self.assertEqual(lines[-1], "Self tests result: {1|-1}")
        self.assertEqual(c.compare(lines, RUN), [])

    def test_an_asserted_failure_keeps_its_outcome_and_the_result(self):
        run = list(RUN)
        run[7] = "sub test 2.1: Get Standard finished test: FAILED"
        run[3] = "finished test: FAILED"
        lines = c.regenerate(run, None)
        self.assertEqual(lines[11], "finished test: FAILED")
        self.assertEqual(lines[3], "finished test: FAILED")
        self.assertEqual(lines[-1], "Self tests result: -1")

    def test_figures_of_other_tests_stay_asserted(self):
        run = ["starting test 1: Junction Create", "sub test 1.1: Polygon count finished test: PASSED",
               "finished test: PASSED", "Self tests result: 1"]
        self.assertEqual(c.regenerate(run, None), run)

    def test_groups_of_the_old_file_that_still_match_survive(self):
        old = c.regenerate(RUN, None)
        old[2] = "finished test: {PASSED|FAILED}"
        self.assertEqual(c.regenerate(RUN, old)[2], "finished test: {PASSED|FAILED}")
        old[2] = "finished test: {FAILED|SKIPPED}"  # no longer matches: the run's line is taken
        self.assertEqual(c.regenerate(RUN, old)[2], "finished test: PASSED")

    def test_the_result_follows_the_run_not_the_old_file(self):
        old = c.regenerate(RUN, None)
        self.assertEqual(old[-1], "Self tests result: {1|-1}")
        run = list(RUN)
        run[3] = "finished test: FAILED"  # an asserted failure: the result is -1 for sure
        self.assertEqual(c.regenerate(run, old)[-1], "Self tests result: -1")

    def test_root_is_replaced_in_both_separator_forms(self):
        text = "/b/r/AppData\\UTTest and \\b\\r\\x and /b/rest"
        self.assertEqual(c.substitute_root(text, "/b/r"), "<root>/AppData\\UTTest and <root>\\x and /b/rest")


if __name__ == "__main__":
    unittest.main()
