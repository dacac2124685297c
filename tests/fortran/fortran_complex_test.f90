! The complex entries called from Fortran through the sherman_morrison
! module: the 1 x 1 case whose last digits show the order of operations, a
! 3 x 3 update whose result inverts the updated matrix, a break-down, the
! workspace form, a batch of two, and the ratio alone with its batch.
program fortran_complex_test
  use, intrinsic :: iso_c_binding, only: c_double, c_double_complex, c_int32_t, c_int8_t, &
      c_size_t, c_loc
  use sherman_morrison
  implicit none
  integer :: failures = 0

  call one_by_one()
  call three_by_three()
  if (failures /= 0) stop 1

contains

  subroutine expect(condition, what)
    logical, intent(in) :: condition
    character(*), intent(in) :: what
    if (.not. condition) then
      print '(a)', 'failed: ' // what
      failures = failures + 1
    end if
  end subroutine expect

  subroutine one_by_one()
    complex(c_double_complex) :: inverse(1, 1), updates(1, 1)
    integer(c_int32_t) :: columns(1) = [1]
    type(SM_ComplexDeterminantRatio) :: ratio
    type(SM_ComplexFailure) :: failure
    inverse = (4.0_c_double, 0.0_c_double)
    updates = (2.0_c_double, 0.0_c_double)
    call expect(SM_updateComplex(inverse, 1, 1, 1, updates, 1, columns, 0.0_c_double, ratio, &
        failure) == SM_SUCCESS, '1 x 1 status')
    call expect(real(inverse(1, 1)) == 0.44444444444444464_c_double, '1 x 1 value')
    call expect(ratio%value == (9.0_c_double, 0.0_c_double), '1 x 1 ratio')
    ! A denominator of 1 + 4 * (-0.25) breaks down; the inverse is left alone.
    inverse = (4.0_c_double, 0.0_c_double)
    updates = (-0.25_c_double, 0.0_c_double)
    call expect(SM_updateComplex(inverse, 1, 1, 1, updates, 1, columns, 0.0_c_double, &
        Failure=failure) == SM_BREAKDOWN, 'break-down status')
    call expect(failure%update == 1 .and. failure%denominator == (0.0_c_double, 0.0_c_double), &
        'break-down record')
    call expect(real(inverse(1, 1)) == 4.0_c_double, 'unchanged on break-down')
  end subroutine one_by_one

  subroutine three_by_three()
    complex(c_double_complex), target :: s(3, 3), inverse(3, 3), updates(3, 2), inverses(3, 3, 2)
    complex(c_double_complex) :: updated(3, 3), product(3, 3)
    integer(c_int32_t), target :: columns(2) = [2, 3]
    integer(c_int8_t), allocatable :: workspace(:)
    integer(c_size_t) :: bytes
    type(SM_ComplexProblem) :: problems(2)
    type(SM_ComplexOutcome) :: outcomes(2), alone(2)
    type(SM_ComplexDeterminantRatio) :: ratio, ratio_alone
    integer :: i
    ! S is diagonal, so its inverse is exact.
    s = (0.0_c_double, 0.0_c_double)
    s(1, 1) = (2.0_c_double, 1.0_c_double)
    s(2, 2) = (0.0_c_double, -1.0_c_double)
    s(3, 3) = (1.0_c_double, 1.0_c_double)
    inverse = (0.0_c_double, 0.0_c_double)
    do i = 1, 3
      inverse(i, i) = 1.0_c_double / s(i, i)
    end do
    updates(:, 1) = [(0.5_c_double, 0.0_c_double), (1.0_c_double, 0.5_c_double), &
        (0.0_c_double, 0.25_c_double)]
    updates(:, 2) = [(0.0_c_double, 1.0_c_double), (0.25_c_double, 0.0_c_double), &
        (1.0_c_double, -1.0_c_double)]
    updated = s
    updated(:, 2) = updated(:, 2) + updates(:, 1)
    updated(:, 3) = updated(:, 3) + updates(:, 2)
    inverses(:, :, 1) = inverse
    inverses(:, :, 2) = inverse
    ! The ratio alone reads the inverse only and gives the update's ratio.
    call expect(SM_updateComplexRatio(inverse, 3, 3, 2, updates, 3, columns, 0.0_c_double, &
        ratio_alone) == SM_SUCCESS, 'ratio alone status')
    call expect(all(inverse == inverses(:, :, 1)), 'ratio alone leaves the inverse')
    call expect(SM_updateComplex(inverse, 3, 3, 2, updates, 3, columns, 0.0_c_double, ratio) &
        == SM_SUCCESS, '3 x 3 status')
    call expect(ratio_alone%significand == ratio%significand .and. &
        ratio_alone%exponent == ratio%exponent, 'ratio alone is the update''s ratio')
    product = matmul(inverse, updated)
    do i = 1, 3
      product(i, i) = product(i, i) - 1.0_c_double
    end do
    call expect(maxval(abs(product)) < 1e-14_c_double, '3 x 3 inverts the updated matrix')
    bytes = SM_updateComplexWorkspaceSize(3, 3, 2, 3)
    allocate (workspace(bytes))
    call expect(SM_updateComplexInWorkspace(inverses(:, :, 1), 3, 3, 2, updates, 3, columns, &
        0.0_c_double, Workspace=workspace, Workspace_bytes=bytes) == SM_SUCCESS, 'workspace')
    call expect(all(inverses(:, :, 1) == inverse), 'workspace bits')
    do i = 1, 2
      problems(i) = SM_ComplexProblem(c_loc(inverses(1, 1, 2)), 3, 3, 2, c_loc(updates), 3, &
          c_loc(columns), 0.0_c_double)
    end do
    problems(2)%Threshold = -1.0_c_double
    call expect(SM_updateComplexRatioBatch(problems, alone, 2_c_size_t, 0) &
        == SM_INVALID_ARGUMENT, 'ratio batch status')
    call expect(alone(1)%status == SM_SUCCESS .and. &
        alone(1)%ratio%significand == ratio%significand, 'ratio batch problem 1')
    call expect(alone(2)%failure%argument == SM_ARGUMENT_THRESHOLD, 'ratio batch problem 2')
    call expect(SM_updateComplexBatch(problems, outcomes, 2_c_size_t, 0) == SM_INVALID_ARGUMENT, &
        'batch status')
    call expect(outcomes(1)%status == SM_SUCCESS .and. all(inverses(:, :, 2) == inverse), &
        'batch problem 1')
    call expect(outcomes(2)%failure%argument == SM_ARGUMENT_THRESHOLD, 'batch problem 2')
  end subroutine three_by_three

end program fortran_complex_test
