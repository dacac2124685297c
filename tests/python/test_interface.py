"""The stub file beside the module says what the module has: the same
names, the same parameters with the same defaults, the same fields."""
import ast
import inspect
import os

import numpy as np

import sherman_morrison as sm


def stub_tree():
    path = os.path.join(os.path.dirname(sm.__file__), "sherman_morrison.pyi")
    with open(path) as stub:
        return ast.parse(stub.read())


def stub_parameters(function):
    arguments = function.args
    positional = [(a.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD) for a in arguments.args]
    keyword = [(a.arg, inspect.Parameter.KEYWORD_ONLY) for a in arguments.kwonlyargs]
    defaults = [None] * (len(arguments.args) - len(arguments.defaults)) + arguments.defaults
    defaults += arguments.kw_defaults
    return [(name, kind, None if d is None else ast.literal_eval(d))
            for (name, kind), d in zip(positional + keyword, defaults)]


def runtime_parameters(function):
    return [(p.name, p.kind, None if p.default is inspect.Parameter.empty else p.default)
            for p in inspect.signature(function).parameters.values()]


def test_functions_match_the_stub():
    functions = [node for node in stub_tree().body if isinstance(node, ast.FunctionDef)]
    assert sorted(f.name for f in functions) == ["update", "update_batch"]
    for function in functions:
        assert runtime_parameters(getattr(sm, function.name)) == stub_parameters(function)


def test_types_match_the_stub():
    classes = {node.name: node for node in stub_tree().body if isinstance(node, ast.ClassDef)}
    fields = [node.target.id for node in classes["DeterminantRatio"].body
              if isinstance(node, ast.AnnAssign)]
    assert sm.DeterminantRatio._fields == tuple(fields)
    attributes = {node.target.id for node in classes["BreakdownError"].body
                  if isinstance(node, ast.AnnAssign)}
    assert attributes == {"update", "denominator"}
    assert issubclass(sm.BreakdownError, np.linalg.LinAlgError)
    assert isinstance(sm.__version__, str)
