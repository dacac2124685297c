"""Complex inverses through update and update_batch: the bits of the C entry
SM_updateComplex, the ratio with its phase, break-downs with a complex
denominator, padded columns, and a float64 inverse that refuses complex
updates instead of dropping their imaginary parts."""
import ctypes
import os

import numpy as np
import pytest

import sherman_morrison as sm

SM_SUCCESS, SM_BREAKDOWN = 0, 1


class ComplexRatio(ctypes.Structure):
    _fields_ = [("value", ctypes.c_double * 2), ("log_magnitude", ctypes.c_double),
                ("phase", ctypes.c_double), ("significand", ctypes.c_double * 2),
                ("exponent", ctypes.c_int64)]


class ComplexFailure(ctypes.Structure):
    _fields_ = [("argument", ctypes.c_int32), ("update", ctypes.c_uint32),
                ("denominator", ctypes.c_double * 2)]


@pytest.fixture(scope="module")
def c_complex_entry():
    entry = ctypes.CDLL(os.environ["SM_KERNEL_LIBRARY"]).SM_updateComplex
    pointer = ctypes.c_void_p
    entry.argtypes = [pointer, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, pointer,
                      ctypes.c_uint32, pointer, ctypes.c_double, ctypes.POINTER(ComplexRatio),
                      ctypes.POINTER(ComplexFailure)]
    entry.restype = ctypes.c_int32

    def call(inverse, updates, columns, threshold=0.0):
        result = np.array(inverse, dtype=np.complex128, order="F", copy=True)
        updates = np.array(updates, dtype=np.complex128, order="F", copy=True)
        index = np.asarray(columns, dtype=np.uint32) + np.uint32(1)
        n, m = updates.shape
        ratio, failure = ComplexRatio(), ComplexFailure()
        status = entry(result.ctypes.data, n, n, m, updates.ctypes.data, n, index.ctypes.data,
                       threshold, ctypes.byref(ratio), ctypes.byref(failure))
        return status, result, ratio, failure

    return call


def complex_problem(seed, n, m):
    rng = np.random.default_rng(seed)
    noise = rng.uniform(-0.5, 0.5, (n, n)) + 1j * rng.uniform(-0.5, 0.5, (n, n))
    inverse = np.asfortranarray(np.eye(n) + noise / np.sqrt(n))
    updates = np.asfortranarray(rng.uniform(-1, 1, (n, m)) + 1j * rng.uniform(-1, 1, (n, m)))
    columns = [int(c) for c in rng.choice(n, size=m, replace=False)]
    return inverse, updates, columns


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(
        np.ascontiguousarray(a).view(np.uint64), np.ascontiguousarray(b).view(np.uint64))


@pytest.mark.parametrize("n, m", [(1, 1), (5, 3), (17, 4), (40, 9)])
def test_same_bits_as_the_c_entry(c_complex_entry, n, m):
    inverse, updates, columns = complex_problem(n * 100 + m, n, m)
    status, expected, c_ratio, _ = c_complex_entry(inverse, updates, columns)
    assert status == SM_SUCCESS
    ratio = sm.update(inverse, updates, columns)
    assert same_bits(inverse, expected)
    assert isinstance(ratio, sm.ComplexDeterminantRatio)
    assert ratio.value == complex(*c_ratio.value)
    assert ratio.significand == complex(*c_ratio.significand)
    assert (ratio.log_magnitude, ratio.phase, ratio.exponent) == (
        c_ratio.log_magnitude, c_ratio.phase, c_ratio.exponent)


def test_inverts_the_updated_matrix_and_gives_its_determinant_ratio():
    inverse, updates, columns = complex_problem(3, 12, 5)
    matrix = np.linalg.inv(inverse)
    updated = matrix.copy()
    for k, c in enumerate(columns):
        updated[:, c] += updates[:, k]
    ratio = sm.update(inverse, updates, columns)
    assert np.allclose(inverse @ updated, np.eye(12), atol=1e-10)
    sign, log_det = np.linalg.slogdet(updated)
    sign0, log_det0 = np.linalg.slogdet(matrix)
    assert ratio.log_magnitude == pytest.approx(log_det - log_det0, abs=1e-10)
    assert ratio.sign == pytest.approx(sign / sign0, abs=1e-10)
    assert np.exp(1j * ratio.phase) == pytest.approx(ratio.sign)


def test_breakdown_has_a_complex_denominator_and_leaves_the_inverse():
    inverse = np.asfortranarray(np.eye(2, dtype=np.complex128))
    before = inverse.copy()
    with pytest.raises(sm.BreakdownError) as raised:
        sm.update(inverse, [[0], [1j]], [1], threshold=2.0)  # denominator 1 + 1i
    assert raised.value.update == 0
    assert raised.value.denominator == 1 + 1j
    assert same_bits(inverse, before)


def test_padded_columns_are_updated_in_place(c_complex_entry):
    inverse, updates, columns = complex_problem(5, 7, 2)
    big = np.zeros((10, 7), dtype=np.complex128, order="F")
    big[:7, :] = inverse
    _, expected, _, _ = c_complex_entry(inverse, updates, columns)
    sm.update(big[:7, :], updates, columns)
    assert same_bits(big[:7, :], expected)
    assert not big[7:, :].any()


def test_real_updates_of_a_complex_inverse_are_taken_as_complex(c_complex_entry):
    inverse, _, columns = complex_problem(8, 6, 2)
    updates = np.arange(12.0).reshape(6, 2) / 10
    _, expected, _, _ = c_complex_entry(inverse, updates, columns)
    sm.update(inverse, updates, columns)
    assert same_bits(inverse, expected)


@pytest.mark.parametrize("updates", [np.array([[1j], [0.0]]), np.array([[1 + 0j], [0j]])])
def test_a_float64_inverse_refuses_complex_updates(updates):
    inverse = np.asfortranarray(np.eye(2))
    before = inverse.copy()
    with pytest.raises(TypeError, match="complex128 inverse"):
        sm.update(inverse, updates, [0])
    assert same_bits(inverse, before)
    with pytest.raises(TypeError, match=r"problems\[1\]: .*complex128 inverse"):
        sm.update_batch([(inverse.copy(order="F"), [[1.0], [0.0]], [0]), (inverse, updates, [0])])
    assert same_bits(inverse, before)


def test_batch_mixes_real_and_complex_problems(c_complex_entry):
    complex_inverse, complex_updates, complex_columns = complex_problem(9, 8, 3)
    _, expected_complex, _, _ = c_complex_entry(complex_inverse, complex_updates, complex_columns)
    real_inverse = np.asfortranarray(np.eye(3))
    breaking = np.asfortranarray(np.eye(2, dtype=np.complex128))
    for threads in (1, 3):
        problems = [(complex_inverse.copy(order="F"), complex_updates, complex_columns),
                    (real_inverse.copy(order="F"), [[1.0], [0.0], [0.0]], [0]),
                    (breaking.copy(order="F"), [[-1.0], [0.0]], [0])]
        outcomes = sm.update_batch(problems, threads=threads)
        assert same_bits(problems[0][0], expected_complex)
        assert isinstance(outcomes[0], sm.ComplexDeterminantRatio)
        assert isinstance(outcomes[1], sm.DeterminantRatio) and outcomes[1].value == 2.0
        assert isinstance(outcomes[2], sm.BreakdownError)
        assert outcomes[2].denominator == 0j
        assert same_bits(problems[2][0], breaking)
