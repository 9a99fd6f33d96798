#!/usr/bin/env python3
"""The layout check's own rules on made-up dumps: what counts as cut, as overlapping, and what
does not (see layout_check.py)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout_check  # noqa: E402


def node(cls, box, tag=-1, visible=True, children=(), **more):
    n = {"tag": tag, "z": 0, "class": cls, "position": [0, 0], "box": list(box),
         "visible": visible, "children": list(children)}
    n.update(more)
    return n


def dump(children, overlays=(), modal=False, rect=(96, 0, 576, 1024)):
    return {"visibleRect": list(rect), "children": list(children), "overlays": list(overlays),
            "modalOverlay": modal}


def item(box, enabled=True, **more):
    return node("engine::MenuItem", box, enabled=enabled, **more)


def menu(*items, enabled=True):
    return node("engine::Menu", (0, 0, 768, 1024), enabled=enabled, children=items)


class Rules(unittest.TestCase):
    def findings(self, d):
        return layout_check.check(d, "shot")

    def test_a_label_past_an_edge_is_cut_and_one_inside_or_hidden_is_not(self):
        d = dump([node("engine::Label", (90, 500, 100, 30), text="她的头发"),
                  node("engine::Label", (100, 500, 100, 30), text="inside"),
                  node("engine::Node", (0, 0, 10, 10), visible=False,
                       children=[node("engine::Label", (0, 0, 50, 30), visible=False, text="x")])])
        self.assertEqual(self.findings(d), ['shot cut-label -1:Label#0 "她的头发"'])

    def test_half_a_point_of_rounding_is_no_cut(self):
        d = dump([menu(item((95.6, 10, 100, 40)))])
        self.assertEqual(self.findings(d), [])

    def test_a_button_past_an_edge_is_cut_with_the_text_on_it(self):
        d = dump([menu(item((600, 10, 100, 40), children=[
            node("engine::Label", (610, 20, 20, 20), text="OK")]))])
        self.assertEqual(self.findings(d),
                         ['shot cut-button -1:Menu#0/-1:MenuItem#0 "OK"'])

    def test_overlapping_buttons_count_only_when_both_are_touchable(self):
        a, b = item((100, 100, 100, 100)), item((150, 150, 100, 100))
        self.assertEqual(len(self.findings(dump([menu(a, b)]))), 1)
        off = item((150, 150, 100, 100), enabled=False)
        self.assertEqual(self.findings(dump([menu(a, off)])), [])
        self.assertEqual(self.findings(dump([menu(a), menu(b, enabled=False)])), [])
        touching = item((200, 100, 100, 100))
        self.assertEqual(self.findings(dump([menu(a, touching)])), [], "edges may meet")

    def test_a_switch_and_its_own_states_are_one_button(self):
        switch = node("engine::ToggleItem", (100, 100, 100, 50), enabled=True,
                      children=[item((100, 100, 100, 50)), item((100, 100, 100, 50))])
        self.assertEqual(self.findings(dump([menu(switch)])), [])

    def test_under_a_window_only_the_window_s_buttons_are_compared(self):
        below = menu(item((100, 100, 100, 100)), item((150, 150, 100, 100)))
        window = node("Modal", (0, 0, 768, 1024), tag=140,
                      children=[menu(item((300, 300, 100, 100)), item((350, 350, 100, 100)))])
        found = self.findings(dump([below, window]))
        self.assertEqual(len(found), 1)
        self.assertIn("140:Modal#0", found[0])

    def test_the_host_s_overlays_are_checked_too(self):
        stand_in = node("engine::Node", (0, 0, 0, 0), children=[
            node("engine::Label", (26, 965, 40, 19), text="广告")])
        self.assertEqual(self.findings(dump([], overlays=[stand_in])),
                         ['shot cut-label overlay/-1:Node#0/-1:Label#0 "广告"'])


if __name__ == "__main__":
    unittest.main()
