! Interface module sherman_morrison: the update kernel's two entries as a
! Fortran program calls them. It holds no code of its own; link the program
! with libsherman_morrison.
!
! Matrices are the program's own column-major arrays: Slater_inv(Dim, Dim),
! Updates(Dim, N_updates), column k being the update of column
! Updates_index(k) of the matrix (1 .. Dim). A zero denominator at a pivot
! step writes "Break-down occured. Exiting..." on standard output and ends the
! run with exit status 2.
module sherman_morrison
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  implicit none
  private
  public :: MaponiA3_f, MaponiA3

  interface
    ! By reference: the arrays as allocatable dummies, so that the compiler
    ! hands over its own descriptors (always of contiguous storage), and the
    ! counts by address. Slater_inv is overwritten with the new inverse; the
    ! arrays keep their allocation and bounds.
    subroutine MaponiA3_f(linSlater_inv, Dim, N_updates, linUpdates, Updates_index) &
        bind(C, name="MaponiA3_f")
      import :: c_double, c_int32_t
      real(c_double), allocatable, intent(inout) :: linSlater_inv(:, :)
      integer(c_int32_t), intent(in) :: Dim
      integer(c_int32_t), intent(in) :: N_updates
      real(c_double), allocatable, intent(in) :: linUpdates(:, :)
      integer(c_int32_t), allocatable, intent(in) :: Updates_index(:)
    end subroutine MaponiA3_f

    ! By value: the counts as values, the arrays by their first element.
    subroutine MaponiA3(Slater_inv, Dim, N_updates, Updates, Updates_index) &
        bind(C, name="MaponiA3")
      import :: c_double, c_int32_t
      integer(c_int32_t), value :: Dim
      integer(c_int32_t), value :: N_updates
      real(c_double), intent(inout) :: Slater_inv(Dim, Dim)
      real(c_double), intent(in) :: Updates(Dim, N_updates)
      integer(c_int32_t), intent(in) :: Updates_index(N_updates)
    end subroutine MaponiA3
  end interface
end module sherman_morrison
