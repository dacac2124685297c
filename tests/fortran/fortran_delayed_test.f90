! The ratio alone and delayed updates from Fortran, through the module's
! bind(C) interfaces: the ratio of the test program's two updates bit for
! bit SM_update's, and two moves proposed, accepted and applied as one
! update, bit for bit that of SM_update; a move that takes a column away
! breaks down and changes nothing.
program fortran_delayed_test
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t, c_int8_t, c_ptr, c_size_t, &
      c_f_pointer
  use, intrinsic :: iso_fortran_env, only: error_unit
  use sherman_morrison, only: SM_update, SM_updateRatio, SM_DeterminantRatio, SM_Failure, &
      SM_SUCCESS, SM_BREAKDOWN, SM_delayedSize, SM_delayedStart, SM_delayedPropose, &
      SM_delayedAccept, SM_delayedInverse, SM_delayedPending
  implicit none
  real(c_double) :: S_inv(4, 4), expected(4, 4), Updates(4, 2), away(4)
  real(c_double), pointer :: held(:, :)
  integer(c_int32_t) :: Updates_index(2), status, pending
  integer(c_int8_t), allocatable, target :: storage(:)
  integer(c_size_t) :: bytes
  type(c_ptr) :: delayed, inverse
  type(SM_DeterminantRatio) :: ratio, alone
  type(SM_Failure) :: failure
  integer :: failures = 0

  S_inv = reshape([1, 1, -1, -1,  -1, 0, 1, 0,  1, 2, -2, -1,  1, 1, -1, 0], [4, 4])
  Updates = reshape([0, -2, 0, 0,  0, -1, 0, 0], [4, 2])
  Updates_index = [2, 4]

  status = SM_updateRatio(S_inv, 4, 4, 2, Updates, 4, Updates_index, 0d0, alone, failure)
  expected = S_inv
  status = SM_update(expected, 4, 4, 2, Updates, 4, Updates_index, 0d0, ratio)
  call check(status == SM_SUCCESS .and. same_bits(ratio%value, alone%value), "ratio alone")

  bytes = SM_delayedSize(4, 2)
  allocate (storage(bytes))
  status = SM_delayedStart(storage, bytes, S_inv, 4, 4, 2, 1d-8, delayed, failure)
  call check(status == SM_SUCCESS, "start")
  status = SM_delayedPropose(delayed, 2, Updates(:, 1), ratio)
  call check(status == SM_SUCCESS .and. same_bits(ratio%value, 1d0), "first proposal")
  status = SM_delayedAccept(delayed)
  pending = SM_delayedPending(delayed)
  call check(status == SM_SUCCESS .and. pending == 1, "first acceptance")
  ! Column 2 is now (0, -1, 0, 1): taking it away is a zero ratio.
  away = [0d0, 1d0, 0d0, -1d0]
  status = SM_delayedPropose(delayed, 2, away, ratio, failure)
  call check(status == SM_BREAKDOWN .and. failure%update == 2, "proposal under the threshold")
  status = SM_delayedPropose(delayed, 4, Updates(:, 2), ratio)
  call check(status == SM_SUCCESS, "second proposal")
  status = SM_delayedAccept(delayed, ratio)  ! the second: both applied
  pending = SM_delayedPending(delayed)
  call check(status == SM_SUCCESS .and. pending == 0, "application")
  status = SM_delayedInverse(delayed, inverse)
  call c_f_pointer(inverse, held, [4, 4])
  call check(all(transfer(held, 1_8, 16) == transfer(expected, 1_8, 16)), "applied inverse")
  deallocate (storage)  ! the object holds nothing else: nothing to end

  if (failures /= 0) then
    write (error_unit, '(i0, a)') failures, " check(s) failed"
    stop 1
  end if

contains

  logical function same_bits(a, b)
    real(c_double), intent(in) :: a, b
    same_bits = transfer(a, 1_8) == transfer(b, 1_8)
  end function same_bits

  subroutine check(holds, what)
    logical, intent(in) :: holds
    character(len=*), intent(in) :: what
    if (.not. holds) then
      write (error_unit, '(a)') "failed: " // what
      failures = failures + 1
    end if
  end subroutine check

end program fortran_delayed_test
