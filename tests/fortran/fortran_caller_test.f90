! A real Fortran caller of the kernel: arrays allocated by the compiler's
! runtime, passed to MaponiA3_f through the sherman_morrison module as the
! compiler's own descriptors. Results are compared bit for bit.
!
! Usage: fortran_caller_test builtin | bounds | random | checked | breakdown
! Ends with status 0 when every check holds, 1 otherwise; "breakdown" ends
! in the kernel's break-down (its caller checks the status and the line).
program fortran_caller_test
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t, c_int64_t, c_int8_t, c_loc, c_size_t
  use, intrinsic :: iso_fortran_env, only: error_unit, int64
  use sherman_morrison, only: MaponiA3_f, MaponiA3, SM_update, SM_Failure, SM_DeterminantRatio, &
      SM_SUCCESS, SM_BREAKDOWN, SM_INVALID_ARGUMENT, SM_ARGUMENT_NONE, SM_ARGUMENT_UPDATES_INDEX, &
      SM_updateBatch, SM_Problem, SM_Outcome, SM_updateWorkspaceSize, SM_updateInWorkspace, &
      SM_ARGUMENT_WORKSPACE_BYTES, SM_releaseBatchScratch
  implicit none

  integer :: failures = 0
  character(len=16) :: mode

  call get_command_argument(1, mode)
  select case (trim(mode))
  case ("builtin")
    call check_builtin(1, 1, 1)
  case ("bounds")
    call check_builtin(0, -2, 5)
    call check_no_updates()
  case ("random")
    call check_one_by_one()
    call check_random_cases()
  case ("checked")
    call check_checked_entry()
    call check_batch()
  case ("workspace")
    call check_workspace_entry()
  case ("breakdown")
    call run_breakdown()
  case default
    write (error_unit, '(a)') "usage: fortran_caller_test builtin|bounds|random|checked|workspace|breakdown"
    failures = 1
  end select

  if (failures /= 0) then
    write (error_unit, '(i0, a)') failures, " check(s) failed"
    stop 1
  end if

contains

  ! The test program's data set: S^-1 with lower bound `low` in both
  ! dimensions, the update vectors from `ulow`, the column numbers from
  ! `ilow`. Non-default bounds change the descriptors, not the storage.
  subroutine check_builtin(low, ulow, ilow)
    integer, intent(in) :: low, ulow, ilow
    real(c_double), allocatable :: S_inv(:, :), Updates(:, :), copy(:, :)
    integer(c_int32_t), allocatable :: Updates_index(:)
    integer(c_int32_t) :: dim, n_updates
    real(c_double) :: expected(4, 4), updates_before(4, 2)

    dim = 4
    n_updates = 2
    allocate (S_inv(low:low + 3, low:low + 3), Updates(ulow:ulow + 3, ulow:ulow + 1))
    allocate (Updates_index(ilow:ilow + 1))
    S_inv(:, :) = rows4([1, -1, 1, 1, 1, 0, 2, 1, -1, 1, -2, -1, -1, 0, -1, 0])
    Updates(:, :) = reshape([0d0, -2d0, 0d0, 0d0, 0d0, -1d0, 0d0, 0d0], [4, 2])
    Updates_index(:) = [2, 4]
    expected = rows4([0, -1, -2, -1, 1, 0, 2, 1, 0, 1, 1, 1, -1, 0, -1, 0])
    updates_before = Updates
    copy = S_inv

    call MaponiA3_f(S_inv, dim, n_updates, Updates, Updates_index)
    call MaponiA3(copy, dim, n_updates, Updates, Updates_index)

    call expect_bits("built-in data by reference", expected, S_inv)
    call expect_bits("built-in data by value", expected, copy)
    call expect_bits("update vectors unchanged", updates_before, Updates)
    call expect(all(Updates_index == [2, 4]), "column numbers unchanged")
    call expect(allocated(S_inv) .and. allocated(Updates) .and. allocated(Updates_index), &
                "arrays still allocated")
    call expect(all(lbound(S_inv) == low) .and. all(ubound(S_inv) == low + 3), "S_inv bounds kept")
    call expect(all(lbound(Updates) == ulow) .and. all(ubound(Updates) == [ulow + 3, ulow + 1]), &
                "Updates bounds kept")
    call expect(lbound(Updates_index, 1) == ilow .and. ubound(Updates_index, 1) == ilow + 1, &
                "Updates_index bounds kept")
  end subroutine check_builtin

  ! No updates: zero-sized update arrays, and the inverse comes back bit for
  ! bit, negative zero and all.
  subroutine check_no_updates()
    real(c_double), allocatable :: S_inv(:, :), Updates(:, :)
    integer(c_int32_t), allocatable :: Updates_index(:)
    real(c_double) :: before(3, 3)

    allocate (S_inv(3, 3), Updates(3, 0), Updates_index(0))
    S_inv(:, :) = reshape([-0d0, 1d0, 2d0, 3d0, -4.5d0, 5d0, 6d0, 7d0, huge(1d0)], [3, 3])
    before = S_inv
    call MaponiA3_f(S_inv, 3_c_int32_t, 0_c_int32_t, Updates, Updates_index)
    call expect_bits("no updates", before, S_inv)
  end subroutine check_no_updates

  ! n = 1: 4 updated by 2 gives 1 - 8/9 = 0.11111111111111116 times 4, not
  ! the correctly rounded 4/9; the order of the operations shows.
  subroutine check_one_by_one()
    real(c_double), allocatable :: S_inv(:, :), Updates(:, :)
    integer(c_int32_t), allocatable :: Updates_index(:)
    real(c_double) :: expected(1, 1)

    allocate (S_inv(1, 1), Updates(1, 1), Updates_index(1))
    S_inv = 4d0
    Updates = 2d0
    Updates_index = 1
    expected = 0.44444444444444464d0
    call MaponiA3_f(S_inv, 1_c_int32_t, 1_c_int32_t, Updates, Updates_index)
    call expect_bits("n = 1, m = 1", expected, S_inv)
  end subroutine check_one_by_one

  ! Seeded random cases, n = 1 .. 9 and m = 0 .. n: the by-reference call
  ! through the compiler's descriptors against the by-value call.
  subroutine check_random_cases()
    real(c_double), allocatable :: S_inv(:, :), Updates(:, :), by_value(:, :), r(:)
    integer(c_int32_t), allocatable :: Updates_index(:)
    integer(c_int32_t) :: n, m
    integer :: seed_size, round
    integer, allocatable :: seed(:)
    character(len=48) :: label

    call random_seed(size=seed_size)
    allocate (seed(seed_size))
    seed = [(20240611 + 7919 * round, round = 1, seed_size)]
    call random_seed(put=seed)

    do round = 1, 3
      do n = 1, 9
        do m = 0, n
          allocate (S_inv(n, n), Updates(n, m), Updates_index(m), r(m))
          call random_number(S_inv)
          call random_number(Updates)
          call random_number(r)
          S_inv = 2 * S_inv - 1
          Updates = 4 * Updates - 2
          Updates_index = min(int(r * n) + 1, n)
          by_value = S_inv
          call MaponiA3(by_value, n, m, Updates, Updates_index)
          call MaponiA3_f(S_inv, n, m, Updates, Updates_index)
          write (label, '(a, i0, a, i0, a, i0)') "random round ", round, ", n = ", n, ", m = ", m
          call expect_bits(trim(label), by_value, S_inv)
          deallocate (S_inv, Updates, Updates_index, r, by_value)
        end do
      end do
    end do
  end subroutine check_random_cases

  ! Both candidates' denominators are zero at the only pivot step: the
  ! kernel ends the run; returning here is a fault.
  subroutine run_breakdown()
    real(c_double), allocatable :: S_inv(:, :), Updates(:, :)
    integer(c_int32_t), allocatable :: Updates_index(:)

    allocate (S_inv(2, 2), Updates(2, 2), Updates_index(2))
    S_inv(:, :) = reshape([1d0, 0d0, 0d0, 1d0], [2, 2])
    Updates(:, :) = reshape([-1d0, 0d0, 0d0, -1d0], [2, 2])
    Updates_index(:) = [1, 2]
    call MaponiA3_f(S_inv, 2_c_int32_t, 2_c_int32_t, Updates, Updates_index)
    write (error_unit, '(a)') "MaponiA3_f returned after a break-down"
    failures = failures + 1
  end subroutine run_breakdown

  ! SM_update on the built-in data with the inverse in rows 1 .. 4 of a
  ! 6 x 4 array: the documented inverse, ratio 1, the padding rows kept;
  ! then a column number out of range and a break-down of the last update,
  ! each a status with the inverse unchanged, the run going on.
  subroutine check_checked_entry()
    real(c_double) :: padded(6, 4), before(6, 4), Updates(4, 2), expected(4, 4)
    integer(c_int32_t) :: Updates_index(2), status
    type(SM_DeterminantRatio) :: ratio
    type(SM_Failure) :: failure

    padded = -7d0
    padded(1:4, :) = rows4([1, -1, 1, 1, 1, 0, 2, 1, -1, 1, -2, -1, -1, 0, -1, 0])
    before = padded
    Updates = reshape([0d0, -2d0, 0d0, 0d0, 0d0, -1d0, 0d0, 0d0], [4, 2])
    Updates_index = [2, 4]
    expected = rows4([0, -1, -2, -1, 1, 0, 2, 1, 0, 1, 1, 1, -1, 0, -1, 0])

    status = SM_update(padded, 6_c_int32_t, 4_c_int32_t, 2_c_int32_t, Updates, 4_c_int32_t, &
                       Updates_index, 0d0, ratio, failure)
    call expect(status == SM_SUCCESS, "checked entry: success")
    call expect_bits("checked entry on padded columns", expected, padded(1:4, :))
    call expect_bits("checked entry: padding kept", before(5:6, :), padded(5:6, :))
    call expect_bits("checked entry: ratio 1", reshape([1d0, 0d0, 0.5d0], [3, 1]), &
                     reshape([ratio%value, ratio%log_magnitude, ratio%significand], [3, 1]))
    call expect(ratio%exponent == 1_c_int64_t, "checked entry: ratio 0.5 * 2**1")
    call expect(failure%argument == SM_ARGUMENT_NONE .and. failure%update == 0, &
                "checked entry: no failure")

    padded = before
    Updates_index = [2, 5]
    status = SM_update(padded, 6_c_int32_t, 4_c_int32_t, 2_c_int32_t, Updates, 4_c_int32_t, &
                       Updates_index, 0d0, Failure=failure)
    call expect(status == SM_INVALID_ARGUMENT, "column 5 of 4: invalid argument")
    call expect(failure%argument == SM_ARGUMENT_UPDATES_INDEX .and. failure%update == 2, &
                "column 5 of 4: the column numbers, update 2")
    call expect_bits("column 5 of 4: inverse unchanged", before, padded)

    ! u = (0, -1, 0, 0) on column 2 of the identity: the denominator 1 - 1 = 0
    ! is the last one (m = 1), which MaponiA3 would not test.
    padded = 0d0
    padded(1, 1) = 1d0; padded(2, 2) = 1d0; padded(3, 3) = 1d0; padded(4, 4) = 1d0
    before = padded
    Updates(2, 1) = -1d0
    status = SM_update(padded, 6_c_int32_t, 4_c_int32_t, 1_c_int32_t, Updates, 4_c_int32_t, &
                       [2_c_int32_t], 0d0)
    call expect(status == SM_BREAKDOWN, "zero last denominator: break-down")
    call expect_bits("zero last denominator: inverse unchanged", before, padded)
  end subroutine check_checked_entry

  ! The workspace entry on the built-in data with padded columns, in a
  ! workspace allocated once for both calls: the bits of the checked entry;
  ! one byte too few is refused with the inverse unchanged.
  subroutine check_workspace_entry()
    real(c_double) :: padded(6, 4), before(6, 4), Updates(4, 2), expected(4, 4)
    integer(c_int32_t) :: status
    integer(c_int8_t), allocatable :: workspace(:)
    integer(c_size_t) :: bytes
    type(SM_Failure) :: failure

    padded = -7d0
    padded(1:4, :) = rows4([1, -1, 1, 1, 1, 0, 2, 1, -1, 1, -2, -1, -1, 0, -1, 0])
    before = padded
    Updates = reshape([0d0, -2d0, 0d0, 0d0, 0d0, -1d0, 0d0, 0d0], [4, 2])
    expected = rows4([0, -1, -2, -1, 1, 0, 2, 1, 0, 1, 1, 1, -1, 0, -1, 0])
    bytes = SM_updateWorkspaceSize(6_c_int32_t, 4_c_int32_t, 2_c_int32_t, 4_c_int32_t)
    call expect(bytes > 0, "workspace size given")
    allocate (workspace(bytes))

    status = SM_updateInWorkspace(padded, 6_c_int32_t, 4_c_int32_t, 2_c_int32_t, Updates, &
        4_c_int32_t, [2_c_int32_t, 4_c_int32_t], 0d0, Failure=failure, Workspace=workspace, &
        Workspace_bytes=bytes - 1)
    call expect(status == SM_INVALID_ARGUMENT .and. failure%argument == SM_ARGUMENT_WORKSPACE_BYTES, &
                "workspace one byte short: refused")
    call expect_bits("workspace one byte short: inverse unchanged", before, padded)

    status = SM_updateInWorkspace(padded, 6_c_int32_t, 4_c_int32_t, 2_c_int32_t, Updates, &
        4_c_int32_t, [2_c_int32_t, 4_c_int32_t], 0d0, Workspace=workspace, Workspace_bytes=bytes)
    call expect(status == SM_SUCCESS, "workspace entry: success")
    call expect_bits("workspace entry on padded columns", expected, padded(1:4, :))
    call expect_bits("workspace entry: padding kept", before(5:6, :), padded(5:6, :))
    deallocate (workspace)
  end subroutine check_workspace_entry

  ! Five copies of the built-in data in one batch on two threads, the fourth
  ! with a column number out of range: it alone fails, the others come out
  ! as one call each gives; and the same again after the batch's threads
  ! and scratch were released.
  subroutine check_batch()
    real(c_double), target :: inverses(4, 4, 5), Updates(4, 2)
    integer(c_int32_t), target :: columns(2), bad_columns(2)
    type(SM_Problem) :: problems(5)
    type(SM_Outcome) :: outcomes(5)
    real(c_double) :: before(4, 4), expected(4, 4)
    integer(c_int32_t) :: status
    integer :: i, round

    before = rows4([1, -1, 1, 1, 1, 0, 2, 1, -1, 1, -2, -1, -1, 0, -1, 0])
    expected = rows4([0, -1, -2, -1, 1, 0, 2, 1, 0, 1, 1, 1, -1, 0, -1, 0])
    Updates = reshape([0d0, -2d0, 0d0, 0d0, 0d0, -1d0, 0d0, 0d0], [4, 2])
    columns = [2, 4]
    bad_columns = [2, 0]
    do i = 1, 5
      problems(i) = SM_Problem(c_loc(inverses(1, 1, i)), 4, 4, 2, c_loc(Updates), 4, &
                               c_loc(columns), 0d0)
    end do
    problems(4)%Updates_index = c_loc(bad_columns)

    do round = 1, 2
      do i = 1, 5
        inverses(:, :, i) = before
      end do
      status = SM_updateBatch(problems, outcomes, 5_c_size_t, 2_c_int32_t)
      call expect(status == SM_INVALID_ARGUMENT, "batch: the first failure's status")
      do i = 1, 5
        if (i == 4) then
          call expect(outcomes(i)%status == SM_INVALID_ARGUMENT .and. &
                      outcomes(i)%failure%argument == SM_ARGUMENT_UPDATES_INDEX, &
                      "batch: problem 4 fails")
          call expect_bits("batch: problem 4 unchanged", before, inverses(:, :, i))
        else
          call expect(outcomes(i)%status == SM_SUCCESS, "batch: the others succeed")
          call expect_bits("batch: the others updated", expected, inverses(:, :, i))
        end if
      end do
      call SM_releaseBatchScratch()
    end do
  end subroutine check_batch

  ! A 4 x 4 matrix from its 16 elements listed row by row.
  function rows4(values) result(matrix)
    integer, intent(in) :: values(16)
    real(c_double) :: matrix(4, 4)
    matrix = transpose(reshape(real(values, c_double), [4, 4]))
  end function rows4

  subroutine expect(condition, label)
    logical, intent(in) :: condition
    character(len=*), intent(in) :: label
    if (.not. condition) then
      write (error_unit, '(a, a)') "FAILED: ", label
      failures = failures + 1
    end if
  end subroutine expect

  ! Equal bit for bit, element by element in storage order; the first
  ! difference is shown with both bit patterns.
  subroutine expect_bits(label, expected, actual)
    character(len=*), intent(in) :: label
    real(c_double), intent(in) :: expected(:, :), actual(:, :)
    integer(int64), allocatable :: want(:), got(:)
    integer :: i

    if (any(shape(expected) /= shape(actual))) then
      call expect(.false., label // ": shapes differ")
      return
    end if
    want = transfer(expected, 0_int64, size(expected))
    got = transfer(actual, 0_int64, size(actual))
    do i = 1, size(want)
      if (want(i) /= got(i)) then
        write (error_unit, '(a, a, a, i0, a, z16.16, a, z16.16)') "FAILED: ", label, &
          ": element ", i, " expected bits ", want(i), ", got ", got(i)
        failures = failures + 1
        return
      end if
    end do
  end subroutine expect_bits

end program fortran_caller_test
